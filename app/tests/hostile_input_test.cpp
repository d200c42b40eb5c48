// The dinoar executable fed files that cannot be right: it exits non-zero with a message that
// names the file and the place, and what it wrote to standard output is whole JSON lines.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// How a child process ended and what it wrote. Either exit_code or signal is filled in, so a crash
// leaves exit_code at -1 and cannot be mistaken for an ordinary error code.
struct Outcome {
  int exit_code = -1;  // -1: ended by a signal
  int signal = 0;
  std::string out, err;
};

// Where the child's standard output goes: a file that is read back, /dev/full, where each write
// fails for lack of space, or a descriptor that is closed before the program starts.
enum class Stdout { File, Full, Closed };

// Reads in binary so that bytes which are not text survive unchanged. A file that cannot be opened
// gives an empty string.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Gives each test its own folder, named by process id, and runs the real executable against it.
// user_assets must stay at data/dinoar/assets below dir, because run() points XDG_DATA_HOME at
// dir/data and the program looks for the user's assets from there.
struct HostileInput : testing::Test {
  fs::path dir = fs::temp_directory_path() / ("dinoar_hostile_" + std::to_string(::getpid()));
  fs::path user_assets = dir / "data" / "dinoar" / "assets";
  void SetUp() override {
    // A folder left by an earlier process with the same id would mix old assets into this test, so
    // it goes first.
    fs::remove_all(dir);
    fs::create_directories(user_assets);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Makes the parent folders, writes the bytes as they are and returns the path for use as an
  // argument. The temporary stream closes at the end of its statement, so the file is complete
  // before a child process reads it.
  std::string write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    return file.string();
  }
  // An asset the scenes can name: the user's asset folder replaces built assets.
  std::string asset(const std::string& rel, const std::string& text) { return write(user_assets / rel, text); }

  // Forks, redirects the child's output, replaces the child with the executable and waits for it.
  // A separate process is needed because a crash or a stack overflow on bad input would otherwise
  // end the test program itself.
  Outcome run(const std::vector<std::string>& args, Stdout how = Stdout::File) {
    const fs::path out = dir / "stdout", err = dir / "stderr";
    pid_t pid = fork();
    if (pid == 0) {
      // Set after the fork, so the variable changes for the child alone and the test process keeps
      // its own environment.
      setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
      int o = how == Stdout::Full ? open("/dev/full", O_WRONLY) : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      // Closed leaves descriptor 1 unconnected, so writes to it fail, while the other two modes
      // put the opened file in its place. Standard error is captured in each mode, since that is
      // where the message is expected.
      if (how == Stdout::Closed) {
        close(1);
      } else {
        dup2(o, 1);
      }
      dup2(e, 2);
      // The first entry is the program name by convention. execv takes pointers that are not
      // const, hence the casts, and the strings in args outlive the call.
      std::vector<char*> argv{const_cast<char*>(DINOAR_EXE)};
      for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      // execv finds the end of the arguments by this null pointer.
      argv.push_back(nullptr);
      execv(DINOAR_EXE, argv.data());
      // Reached only when execv fails. _exit leaves without running exit handlers or flushing
      // stdio buffers copied from the parent, and 127 differs from the codes 0, 2 and 3 that the
      // tests expect.
      _exit(127);
    }
    int status = 0;
    // Waiting comes before the files are read, so the output is complete by then and no zombie
    // process is left.
    waitpid(pid, &status, 0);
    Outcome r;
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    // In the Full and Closed modes there is no captured text, so out is left empty.
    r.out = how == Stdout::File ? slurp(out) : "";
    r.err = slurp(err);
    return r;
  }
};

// Builds balanced nesting: nested(2, "[", "]") gives "[[]]". The closers make the text well
// formed, so a refusal comes from the depth and not from a missing bracket.
std::string nested(int depth, const char* open, const char* close) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += open;
  for (int i = 0; i < depth; ++i) s += close;
  return s;
}

// Every line of the output is a whole JSON value (no half line, no broken UTF-8).
void expect_whole_json_lines(const std::string& out) {
  // Empty output is allowed, since a run may fail before it prints a line; back() on an empty
  // string would be undefined.
  if (!out.empty()) {
    EXPECT_EQ(out.back(), '\n') << "the last line is cut";
  }
  // With exceptions turned off, parse returns a discarded value for bad text, so each broken line
  // is reported with its content instead of the first one ending the test.
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    EXPECT_FALSE(Json::parse(line, nullptr, false).is_discarded()) << line;
}

// Writes the broken assets first, then runs one scene per case. An asset takes part only when the
// scene of a case names it, so each case meets one kind of damage.
TEST_F(HostileInput, MalformedFilesExitNonZeroNamingFileAndPlace) {
  // A PNG whose first chunk after the header has an unknown critical type with bytes that are not UTF-8.
  const std::string png_sig = "\x89PNG\r\n\x1a\n";
  // The length 21 is given because the text holds zero bytes; built from the bare literal, the
  // string would stop at the first of them. The second part has no zero byte and can be appended
  // as it is.
  const std::string ihdr = std::string("\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0", 21) + "\x1f\x15\xc4\x89";
  const std::string odd_chunk = std::string("\0\0\0\0\x9f\xfeZZ", 8) + "\0\0\0\0";
  asset("textures/odd.png", png_sig + ihdr + odd_chunk);
  asset("materials/odd.json", R"({"textures": {"_MainTex": "textures/odd.png"}})");
  // A damaged PNM (found by fuzzing) makes stb_image read out of bounds.
  asset("textures/pnm.png", "P6333\v033\v3033\v033\v333333");
  asset("materials/pnm.json", R"({"textures": {"_MainTex": "textures/pnm.png"}})");
  // 1e400 is valid JSON grammar but lies beyond the largest double, about 1.8e308, so the failure
  // is one of range and not of syntax.
  asset("prefabs/far.json", R"({"name": "Far", "position": [0, 1e400, 0]})");
  asset("prefabs/deep.json", R"({"name": "Deep", "components": [{"type": "Mover", "velocity": )" + nested(200000, "[", "]") + "}]}");
  asset("controllers/huge.json", R"({"parameters": [{"name": "Speed", "type": "float", "default": -1e400}], "states": []})");
  // The bytes ff and fe can never occur in UTF-8, so the JSON text around them is refused wherever
  // they stand.
  asset("models/bad.gltf", "{\"asset\": {\"version\": \"2.0\"}, \"nodes\": [{\"name\": \"\xff\xfe\"}]}");
  asset("models/deep.gltf", R"({"asset": {"version": "2.0"}, "extras": )" + nested(100000, "[", "]") + "}");
  asset("sounds/bad.wav", "RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\xff\xff\x44\xac\0\0\x88\x58\x01\0\x04\0\x10\0data\0\0\0\0");

  const std::string scene = (dir / "scene.json").string();
  // Each case overwrites the same scene.json, which is why the expected messages can all begin
  // with a fixed file name.
  auto with_scene = [&](const std::string& text) {
    write(scene, text);
    return scene;
  };
  // The expected message is a piece of stderr holding the path down to the fault. Some values are
  // chosen to look valid if cut to 32 bits: layer 4294967304 is 2^32 + 8 and would become 8, and
  // id 4294967297 would become 1, the id of the other object. The input script's column 257 is the
  // bracket that opens level 257, one past the limit of 256.
  struct Case {
    const char* kind;
    std::string scene_text;
    std::string script;  // empty: no --input
    std::string message;  // what stderr must hold
  } cases[] = {
      {"number beyond double range", R"({"objects": [{"name": "B", "position": [1e400, 0, 0]}]})", "",
       "scene.json: a number is out of range at line 1, column 41: number overflow parsing '1e400'"},
      {"number beyond double range in a prefab", R"({"objects": [{"name": "B", "prefab": "prefabs/far.json"}]})", "",
       "scene.json: B/prefab: prefabs/far.json: a number is out of range at line 1, column 33"},
      {"number beyond double range in a controller",
       R"({"objects": [{"name": "B", "components": [{"type": "Animator", "controller": "controllers/huge.json"}]}]})", "",
       "scene.json: B/Animator/controller: controllers/huge.json: a number is out of range at line 1, column 63"},
      {"byte that is not UTF-8 in a scene", "{\"name\": \"\xff\", \"objects\": []}", "", "scene.json: not valid JSON: parse error at line 1"},
      {"byte that is not UTF-8 in an image's error",
       R"({"objects": [{"name": "B", "components": [{"type": "MeshRenderer", "materials": ["materials/odd.json"]}]}]})", "",
       "scene.json: B/MeshRenderer/materials: [0]: materials/odd.json: odd.json: textures._MainTex: textures/odd.png: not a readable image (\xef\xbf\xbd\xef\xbf\xbdZZ PNG chunk not known)"},
      {"image in a format textures do not come in",
       R"({"objects": [{"name": "B", "components": [{"type": "MeshRenderer", "materials": ["materials/pnm.json"]}]}]})", "",
       "scene.json: B/MeshRenderer/materials: [0]: materials/pnm.json: pnm.json: textures._MainTex: textures/pnm.png: not a PNG, JPEG or BMP image"},
      {"byte that is not UTF-8 in a glTF", R"({"objects": [{"name": "B", "model": "models/bad.gltf"}]})", "",
       "scene.json: B/model: models/bad.gltf: parse error at line 1, column 51"},
      {"glTF nested 100000 deep", R"({"objects": [{"name": "B", "model": "models/deep.gltf"}]})", "",
       "scene.json: B/model: models/deep.gltf: the JSON nests deeper than 256 levels"},
      {"sound that is not a sound",
       R"({"objects": [{"name": "B", "components": [{"type": "AudioSource", "clip": "sounds/bad.wav"}]}]})", "",
       "scene.json: B/AudioSource/clip: sounds/bad.wav: cannot decode sound"},
      {"scene nested 200000 deep", "{\"objects\": [{\"name\": \"A\", \"extra\": " + nested(200000, "{\"a\": ", "}") + "}]}", "",
       "scene.json: nests deeper than 256 levels at line 1, column"},
      {"prefab nested 200000 deep", R"({"objects": [{"name": "B", "prefab": "prefabs/deep.json"}]})", "",
       "scene.json: B/prefab: prefabs/deep.json: nests deeper than 256 levels"},
      {"input script nested 100000 deep", R"({"objects": []})", nested(100000, "[", "]"),
       "in.json: nests deeper than 256 levels at line 1, column 257"},
      {"wrong type in an input script", R"({"objects": []})", R"([{"frame": 0, "mouse": {"dx": "a"}}])",
       "in.json: step 0: mouse.dx: expected a number"},
      {"wrong type in a play step", R"({"objects": []})", R"([{"frame": 0}, {"frame": 1, "play": {"object": 3, "state": "x"}}])",
       "in.json: step 1: play.object: expected a string"},
      {"layer beyond int range", R"({"objects": [{"name": "A", "layer": 4294967304}]})", "",
       "scene.json: A/layer: expected an integer 0..31, got 4294967304"},
      {"id beyond int range", R"({"objects": [{"id": 1, "name": "A"}, {"id": 4294967297, "name": "B"}]})", "",
       "scene.json: B/id: expected an integer in 0..2147483647, got 4294967297"},
      {"float beyond float range", R"({"objects": [{"name": "A", "components": [{"type": "Mover", "velocity": [1e39, 0, 0]}]}]})",
       "", "scene.json: A/Mover/velocity: [0]: 1e+39 is beyond the range of a float"},
      {"negative collider size", R"({"objects": [{"name": "A", "components": [{"type": "BoxCollider", "size": [1, -1, 1]}]}]})",
       "", "scene.json: A/BoxCollider/size: [1]: expected a number >= 0, got -1"},
      {"negative field of view", R"({"objects": [{"name": "Cam", "components": [{"type": "Camera", "field_of_view": -60}]}]})",
       "", "scene.json: Cam/Camera/field_of_view: expected a number in (0, 180), got -60"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::vector<std::string> args{"sim", with_scene(c.scene_text), "--frames", "3", "--events", "--trace", "B:position"};
    // This scene has no object B, so the two trailing arguments, --trace and its value, are
    // dropped. Otherwise the unknown name could be reported in place of the fault in the input
    // script. They must stay last in args for this to work.
    if (c.scene_text == R"({"objects": []})") {
      args.pop_back();
      args.pop_back();
    }
    if (!c.script.empty()) {
      args.push_back("--input");
      args.push_back(write(dir / "in.json", c.script));
    }
    Outcome r = run(args);
    // Tells a refusal from a crash: a process ended by a signal has a non-zero signal and an
    // exit_code of -1.
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The event lines may already be on standard output, so the test looks for the start of a
    // frame line instead of asking for no output.
    EXPECT_EQ(r.out.find("\"frame\":0,\"time\""), std::string::npos) << "no frame ran";
    expect_whole_json_lines(r.out);
    // dump() throws on a string that is not valid UTF-8, which makes it a check of the whole
    // message. The image case matters most here, as its error quotes bytes from the file.
    EXPECT_NO_THROW((void)Json(r.err).dump()) << "stderr holds bytes that are not UTF-8";
  }
}

// A run whose results are lost must not look like a success. It ends with 3, apart from the 2 used
// for bad input, so a script can tell the two.
TEST_F(HostileInput, LostStandardOutputIsAnError) {
  const std::string scene = write(dir / "scene.json", R"({"objects": [{"name": "B"}]})");
  for (Stdout how : {Stdout::Full, Stdout::Closed}) {
    SCOPED_TRACE(how == Stdout::Full ? "full" : "closed");
    Outcome r = run({"sim", scene, "--frames", "5", "--trace", "B:position"}, how);
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_NE(r.err.find("dinoar sim: cannot write to standard output"), std::string::npos) << r.err;
  }
  // The same scene and arguments with a working output end with 0, so the failures above come from
  // the output and nothing else.
  Outcome fine = run({"sim", scene, "--frames", "5", "--trace", "B:position"});
  EXPECT_EQ(fine.exit_code, 0) << fine.err;
}

TEST_F(HostileInput, EveryCommandAnswersHelp) {
  struct Case {
    std::vector<std::string> args;
    const char* usage;
  } cases[] = {
      {{"--help"}, "usage: dinoar [COMMAND]"},     {{"help"}, "usage: dinoar [COMMAND]"},
      {{"run", "--help"}, "usage: dinoar [run]"},  {{"viewer", "--help"}, "usage: dinoar viewer"},
      {{"viewer", "-h"}, "usage: dinoar viewer"},  {{"sim", "--help"}, "usage: dinoar sim SCENE"},
      {{"sim", "x.json", "--help"}, "usage: dinoar sim SCENE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    // The case with x.json names a scene that the test does not create, so help has to be answered
    // before the scene is opened.
    Outcome r = run(c.args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // rfind with position 0 can match at the start only, so this asks that the output begins with
    // the usage line.
    EXPECT_EQ(r.out.rfind(c.usage, 0), 0u) << r.out;
  }
}

}  // namespace

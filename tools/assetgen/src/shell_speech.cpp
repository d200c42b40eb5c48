// Spoken lines: espeak-ng (started without a shell) writes each part as a WAV file, which is
// read back and joined into one 16-bit mono clip at the generator's sample rate.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "shell_assets.h"
#include "sounds.h"

// POSIX leaves this declaration to the program; the child is started with the same environment.
extern char** environ;

namespace assetgen {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSpeed = "135";  // words per minute: unhurried, for small children
constexpr const char* kPitch = "60";   // 0-99; a little above the voice's default
// Silence between the parts of one line, such as the two languages of the prompt.
constexpr float kPauseSeconds = 0.45f;

engine::Status run_espeak(const char* voice, const char* text, const fs::path& wav) {
  const std::string out = wav.string();
  // Each argument reaches the program as it is, so spaces, quotes and accents in the text need no
  // escaping. The array points into out, which must stay alive until the spawn.
  const char* argv[] = {"espeak-ng", "-v", voice, "-s", kSpeed, "-p", kPitch, "-w", out.c_str(), text, nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "espeak-ng", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    return engine::Error{"cannot start espeak-ng (Debian package espeak-ng)"};
  int status = 0;
  // Waiting also reaps the child. A program that could not be executed may show up only here, as
  // exit status 127, since posix_spawnp may report success before the exec fails.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return engine::Error{std::string("espeak-ng failed for \"") + text + "\""};
  return {};
}

// Samples of a 16-bit PCM mono WAV at the generator's rate, as espeak-ng writes them.
engine::Status read_pcm16(const fs::path& file, std::vector<float>& out) {
  // Samples are appended to out, which lets the caller join parts. On an error out is unchanged,
  // because nothing is pushed before the format has been accepted.
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // memcpy allows unaligned offsets; the value is taken in host byte order. The readers check no
  // bounds, so callers must do it first.
  const auto u32 = [&](size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  const auto u16 = [&](size_t at) {
    uint16_t v = 0;
    std::memcpy(&v, bytes.data() + at, 2);
    return v;
  };
  // The length test comes first, so the comparisons never read past a short or empty file.
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    return engine::Error{file.string() + ": not a WAV file"};
  bool format_ok = false;
  // Walks the chunks, each with a four-byte id, a four-byte size and then its body. Unknown chunks
  // are skipped.
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = u32(at + 4);
    const size_t body = at + 8;
    // A chunk that claims more bytes than the file holds ends the search, except for data, whose
    // length is cut to what is there.
    if (body + size > bytes.size() && std::memcmp(bytes.data() + at, "data", 4) != 0) break;
    if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && size >= 16)
      format_ok = u16(body) == 1 && u16(body + 2) == 1 && u32(body + 4) == kSampleRate && u16(body + 14) == 16;
    if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
      // The samples are usable only if a matching format chunk came before them.
      if (!format_ok) break;
      const size_t n = std::min<size_t>(size, bytes.size() - body) / 2;
      // Dividing by 32768 maps the range to -1 up to just under 1; -16384 becomes -0.5.
      for (size_t i = 0; i < n; ++i) out.push_back(static_cast<int16_t>(u16(body + 2 * i)) / 32768.0f);
      return {};
    }
    // Chunks are padded to an even length: a body of 5 bytes occupies 6.
    at = body + size + (size & 1);
  }
  return engine::Error{file.string() + ": expected 16-bit mono PCM at " + std::to_string(kSampleRate) + " Hz"};
}

}  // namespace

const std::vector<SpokenLine>& spoken_lines() {
  // Built on the first call and kept for the program's life, so the returned reference stays
  // valid.
  static const std::vector<SpokenLine> lines = {
      {"sounds/shell/help1_es.wav", {{"es", "Imprime una página para colorear."}}},
      {"sounds/shell/help1_en.wav", {{"en-us", "Print a coloring page."}}},
      {"sounds/shell/help2_es.wav", {{"es", "¡Coloréala como más te guste!"}}},
      {"sounds/shell/help2_en.wav", {{"en-us", "Color it any way you like!"}}},
      {"sounds/shell/help3_es.wav", {{"es", "Apunta la cámara a la página. ¡Aquí aparece tu dinosaurio!"}}},
      {"sounds/shell/help3_en.wav", {{"en-us", "Point the camera at the page. Your dinosaur appears!"}}},
      {"sounds/shell/help4_es.wav", {{"es", "Pulsa el botón Freeze para congelar los colores."}}},
      {"sounds/shell/help4_en.wav", {{"en-us", "Press the Freeze button to freeze the colors."}}},
      {"sounds/shell/point_camera_es.wav", {{"es", "Apunta la cámara a una página para colorear."}}},
      {"sounds/shell/point_camera_en.wav", {{"en-us", "Point the camera at a coloring page."}}},
      {"sounds/shell/camera_stopped_es.wav", {{"es", "La cámara no envía imágenes."}}},
      {"sounds/shell/camera_stopped_en.wav", {{"en-us", "The camera sends no pictures."}}},
      // The banner names the picture's file after these; the voice says the fixed part.
      {"sounds/shell/photo_saved_es.wav", {{"es", "¡Foto guardada!"}}},
      {"sounds/shell/photo_saved_en.wav", {{"en-us", "Photo saved!"}}},
      {"sounds/shell/photo_failed_es.wav", {{"es", "No se pudo guardar la foto."}}},
      {"sounds/shell/photo_failed_en.wav", {{"en-us", "The photo could not be saved."}}},
      {"sounds/shell/language_prompt.wav", {{"es", "¿Qué idioma prefieres?"}, {"en-us", "Which language do you like?"}}},
  };
  return lines;
}

engine::Status write_shell_speech(const fs::path& root) {
  // One temporary file is reused for every part. It lies directly in root, which must exist
  // beforehand, since directories are created only after the first part is spoken. The first
  // failure ends the whole run.
  const fs::path tmp = root / ".speech_tmp.wav";
  for (const SpokenLine& line : spoken_lines()) {
    Sound joined;
    for (const SpokenPart& part : line.parts) {
      // The pause goes in only when something was already spoken, so no clip starts or ends with
      // it.
      if (!joined.samples.empty()) joined.samples.resize(joined.samples.size() + static_cast<size_t>(kPauseSeconds * kSampleRate), 0.0f);
      if (auto said = run_espeak(part.voice, part.text, tmp); !said) return said;
      if (auto read = read_pcm16(tmp, joined.samples); !read) return read;
    }
    std::error_code ec;
    // An error is ignored here because write_wav then fails to open the file and reports it.
    fs::create_directories((root / line.file).parent_path(), ec);
    if (auto written = write_wav(root / line.file, joined); !written) return written;
  }
  std::error_code ec;
  // The error_code form does not throw, so a leftover temporary file does not spoil a finished
  // run.
  fs::remove(tmp, ec);
  return {};
}

}  // namespace assetgen

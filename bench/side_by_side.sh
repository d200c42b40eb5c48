#!/usr/bin/env bash
# Runs a benchmark of this tree beside the same benchmark built from an earlier commit, turn
# about, and prints the median of each figure for both.
#
#   bench/side_by_side.sh BASE_COMMIT BENCH [ROUNDS] [-- BENCHMARK_ARGS...]
#   bench/side_by_side.sh main~3 anim_rig_bench 5 -- --benchmark_min_time=0.5
#
# The earlier commit is checked out and built (release preset) in a temporary worktree; the
# benchmark's source is taken from this tree, so a benchmark added since builds there too as long
# as it uses only what the earlier engine has. DINOAR_OZZ_DIR, when set, is passed to both builds.
# Run it with the release build of this tree done (cmake --build --preset release).
set -euo pipefail

base=${1:?base commit}
bench=${2:?benchmark name, e.g. anim_rig_bench}
rounds=${3:-5}
shift $(( $# >= 3 ? 3 : $# ))
[[ ${1:-} == -- ]] && shift
args=("$@")

here=$(git rev-parse --show-toplevel)
commit=$(git -C "$here" rev-parse --short "$base")
work=${TMPDIR:-/tmp}/dinoar-base-$commit
if [[ ! -d $work ]]; then
  git -C "$here" worktree add --detach "$work" "$commit" >/dev/null
fi
cp "$here/bench/$bench.cpp" "$work/bench/$bench.cpp"
if ! grep -q "dinoar_bench($bench " "$work/bench/CMakeLists.txt"; then
  grep "dinoar_bench($bench " "$here/bench/CMakeLists.txt" >>"$work/bench/CMakeLists.txt"
  sed -n "/^if(TARGET $bench AND DINOAR_OZZ_DIR)/,/^endif()/p" "$here/bench/CMakeLists.txt" >>"$work/bench/CMakeLists.txt"
fi
ozz=()
[[ -n ${DINOAR_OZZ_DIR:-} ]] && ozz=(-DDINOAR_OZZ_DIR="$DINOAR_OZZ_DIR")
(cd "$work" && cmake --preset release "${ozz[@]}" >/dev/null && cmake --build --preset release -j "${JOBS:-4}" --target "$bench" assets >/dev/null)

new="$here/build/release/bench/$bench"
old="$work/build/release/bench/$bench"
out=$(mktemp -d)
for ((i = 0; i < rounds; ++i)); do
  "$old" --benchmark_format=json "${args[@]}" >"$out/base-$i.json"
  "$new" --benchmark_format=json "${args[@]}" >"$out/new-$i.json"
done
python3 - "$out" "$rounds" "$commit" <<'EOF'
import json, statistics, sys
out, rounds, commit = sys.argv[1], int(sys.argv[2]), sys.argv[3]
figures = {}
for side in ("base", "new"):
    for i in range(rounds):
        for b in json.load(open(f"{out}/{side}-{i}.json"))["benchmarks"]:
            if b.get("error_occurred"):
                continue
            for key in ("real_time",) + tuple(k for k in b if k.startswith("us_") or k == "per_creature"):
                figures.setdefault((b["name"], key), {}).setdefault(side, []).append(float(b[key]))
print(f"{'benchmark':45} {'figure':18} {'base ' + commit:>14} {'this tree':>14} {'ratio':>7}")
for (name, key), sides in sorted(figures.items()):
    b = statistics.median(sides["base"]) if "base" in sides else float("nan")
    n = statistics.median(sides["new"]) if "new" in sides else float("nan")
    print(f"{name:45} {key:18} {b:14.4g} {n:14.4g} {b / n if n else float('nan'):7.2f}")
EOF
rm -rf "$out"

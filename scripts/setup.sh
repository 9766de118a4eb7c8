#!/usr/bin/env bash
# Installs whatever Debian packages the given preset needs and are missing,
# then configures the preset (once) and builds it, or only the given targets.
#   setup.sh PRESET [TARGET...]
# The "run" preset needs only what building and running the program needs;
# every other preset also what the tests add.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
preset=${1:-default}
shift || true

lists=("$root/scripts/packages-run.txt")
[[ $preset == run ]] || lists+=("$root/scripts/packages-test.txt")
"$root/scripts/install-packages.sh" "${lists[@]}"

cd "$root"
binary_dir=$root/build/$preset
# Configured once; a build re-runs the configure step itself when a
# CMakeLists.txt has changed since.
[[ -f $binary_dir/build.ninja ]] || cmake --preset "$preset" >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build --preset "$preset" --parallel "$(nproc)" "${targets[@]}"

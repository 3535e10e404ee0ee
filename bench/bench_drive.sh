# Sourced by the host benchmarks, with top set to the project folder and size to the
# page's size in megabytes: builds the release program and benchmarks in build-bench,
# and writes in a new folder $work (removed at exit) the bench drive ($work/c), the
# program beside its configuration ($work/prog) and a copy of Calc's file as it was
# ($work/CALC.ORIG). Sets page to the rate page's path.
cmake -S "$top" -B "$top/build-bench" -DCMAKE_BUILD_TYPE=Release -DKAMBIO_BENCH=ON -DKAMBIO_TESTS=OFF >/dev/null
cmake --build "$top/build-bench" -j >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/kambio-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$top/bench/make_bench_drive.py" "$work" "$size"
mkdir "$work/prog"
cp "$top/build-bench/kambio" "$work/prog/kambio"
cp "$work/kambio.cfg" "$work/prog/kambio.cfg"
cp "$work/c/_DAT/CALC.ENV" "$work/CALC.ORIG"
page="$work/c/RATES/BIG.HTM"

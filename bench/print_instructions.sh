#!/bin/sh
# Instructions per row of `printreport --list` over bench_print's 8-column
# rows, counted by callgrind (the same on any machine), at 2,000 and 10,000
# rows, beside a guard against regression: the instructions a row the
# engine takes today (857,227 and 882,009) plus a tenth. Exit status 1
# above it, 2 when valgrind is not installed.
#   sh bench/print_instructions.sh [BUILD_DIR]   (build unless given)
set -u
cd "$(dirname "$0")/.."
bin="${1:-build}/bin/printreport"
[ -x "$bin" ] || { echo "print_instructions.sh: $bin not built" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "print_instructions.sh: valgrind is not installed" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for rows in 2000 10000; do
  case $rows in 2000) goal=943000 ;; *) goal=970000 ;; esac
  # The rows bench_print writes (rowValues there).
  python3 - "$rows" "$work/rows.csv" <<'EOF'
import sys
n, path = int(sys.argv[1]), sys.argv[2]
with open(path, "w", encoding="utf-8") as f:
    f.write("商品编号,商品名称,规格,单位,数量,单价,金额,备注\n")
    for i in range(n):
        f.write(",".join([f"DL-S{i:05d}", f"商品名称{i}", f"M{i % 20}", "个", str(i % 97),
                          f"{(i % 500) / 7.0:.4f}", f"{i * 1.5:.2f}", "备注" if i % 3 == 0 else ""]) + "\n")
EOF
  QT_QPA_PLATFORM=offscreen valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" \
    "$bin" --list "$work/rows.csv" -o "$work/rows.pdf" >"$work/log" 2>&1
  total=$(sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p' "$work/log")
  if [ -z "$total" ] || [ ! -s "$work/rows.pdf" ]; then
    echo "printreport over $rows rows failed under callgrind:" >&2
    cat "$work/log" >&2
    exit 1
  fi
  per=$((total / rows))
  missed=""
  if [ "$per" -gt "$goal" ]; then missed=" ABOVE THE GOAL"; status=1; fi
  echo "printreport --list over $rows rows: $total instructions, $per a row (goal $goal)$missed"
done
exit $status

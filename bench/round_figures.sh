# Sourced by the whole-process benchmarks, whose rounds append one line of
# figures each to $work/figures.

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# The median over the rounds of one column.
column() { awk -v c="$1" '{ print $c }' "$work/figures" | median; }
# The median over the rounds of an awk expression of one round's columns.
each() { awk "{ print $1 }" "$work/figures" | median; }

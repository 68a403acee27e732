#!/usr/bin/env bash
# Measures the desktop program in the release build, on Qt's offscreen platform:
#   process start to the sign-in screen drawn (fresh book), and
#   sign-in to the dashboard drawn on generated books of 100,000 and 1,000,000 posting lines,
# with the peak memory of the process on each book, and
#   the transactions screen drawn on the same books, and the chart of accounts, the reconciliation window
#   and each view of the financial reports screen.
# Prints the median of RUNS runs (default 5). TAVELO_BENCH_10M=1 adds the book of 10,000,000 lines to every
# measure on a generated book (made once, in minutes; see bench/README.md).
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-5}
bash scripts/deps.sh
test -f build/release/build.ninja || cmake --preset release >/dev/null
cmake --build --preset release --target tavelo-desk-measure >/dev/null
BIN=build/release/bench/tavelo-desk-measure
export QT_QPA_PLATFORM=offscreen

BOOKS=(100000 1000000)
[ "${TAVELO_BENCH_10M:-}" = 1 ] && BOOKS+=(10000000)

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
first=() ; again=()
for _ in $(seq "$RUNS"); do
    rm -f "$tmp/finance.db"
    first+=("$("$BIN" start "$(date +%s%N)" "$tmp/finance.db" 2>/dev/null | awk '/start_to_signin_ms/ {print $2}')")
done
for _ in $(seq "$RUNS"); do
    again+=("$("$BIN" start "$(date +%s%N)" "$tmp/finance.db" 2>/dev/null | awk '/start_to_signin_ms/ {print $2}')")
done
echo "process start to sign-in screen drawn: $(printf '%s\n' "${again[@]}" | median) ms with existing books," \
     "$(printf '%s\n' "${first[@]}" | median) ms at the very first start (books created) (medians of $RUNS)"

for lines in "${BOOKS[@]}"; do
    "$BIN" signin "$lines" >/dev/null 2>&1  # makes and caches the book once
    times=() ; mems=()
    for _ in $(seq "$RUNS"); do
        out=$("$BIN" signin "$lines" 2>/dev/null)
        times+=("$(awk '/signin_to_dashboard_ms/ {print $2}' <<<"$out")")
        mems+=("$(awk '/peak_rss_mb/ {print $2}' <<<"$out")")
    done
    echo "sign-in to dashboard drawn, $lines lines: $(printf '%s\n' "${times[@]}" | median) ms;" \
         "peak memory $(printf '%s\n' "${mems[@]}" | sort -n | tail -1) MB (median time, largest memory, $RUNS runs)"
done

for lines in "${BOOKS[@]}"; do
    times=() ; counted=()
    for _ in $(seq "$RUNS"); do
        out=$("$BIN" transactions "$lines" 2>/dev/null)
        times+=("$(awk '/transactions_drawn_ms/ {print $2}' <<<"$out")")
        counted+=("$(awk '/transactions_counted_ms/ {print $2}' <<<"$out")")
    done
    echo "transactions screen drawn, $lines lines: $(printf '%s\n' "${times[@]}" | median) ms;" \
         "its count and total shown: $(printf '%s\n' "${counted[@]}" | median) ms (medians of $RUNS runs)"
done

# The chart of accounts screen, and the reconciliation window over 50,000 open lines (on the small book,
# over all the open lines its first cash account has).
cmake --build --preset release --target tavelo-desk-accounts >/dev/null
ACC=build/release/bench/tavelo-desk-accounts
for lines in "${BOOKS[@]}"; do
    chart=() ; rec=() ; listed=()
    open=$([ "$lines" -ge 1000000 ] && echo 50000 || echo "")
    for _ in $(seq "$RUNS"); do
        chart+=("$("$ACC" accounts "$lines" 2>/dev/null | awk '/chart_of_accounts_ms/ {print $2}')")
        out=$("$ACC" reconcile "$lines" $open 2>/dev/null)
        rec+=("$(awk '/reconcile_window_ms/ {print $2}' <<<"$out")")
        listed+=("$(awk '/reconcile_lines_ms/ {print $2}' <<<"$out")")
        count=$(awk '/open_lines/ {print $2}' <<<"$out")
    done
    echo "chart of accounts drawn, $lines lines: $(printf '%s\n' "${chart[@]}" | median) ms;" \
         "reconciliation window drawn: $(printf '%s\n' "${rec[@]}" | median) ms, its $count open lines listed:" \
         "$(printf '%s\n' "${listed[@]}" | median) ms (medians of $RUNS)"
done

# The taxes screen over the financial year.
cmake --build --preset release --target tavelo-desk-taxes >/dev/null
for lines in "${BOOKS[@]}"; do
    out=$(build/release/bench/tavelo-desk-taxes "$lines" "$RUNS" 2>/dev/null)
    echo "taxes screen drawn, $lines lines: $(awk '/taxes_screen_ms/ {print $2}' <<<"$out") ms" \
         "(CPU $(awk '/^cpu_ms/ {print $2}' <<<"$out") ms, applicable_taxes $(awk '/applicable_taxes_ms/ {print $2}' <<<"$out") ms;" \
         "medians of $RUNS)"
done

# The invoices and bills screen with 20,000 invoices and bills (and 200 open quotations) in the books.
cmake --build --preset release --target tavelo-desk-invoices >/dev/null
INV=build/release/bench/tavelo-desk-invoices
out=$("$INV" 20000 "$RUNS" 2>/dev/null)
echo "invoices screen drawn, 20,000 invoices and bills: $(awk '/invoices_screen_ms/ {print $2}' <<<"$out") ms" \
     "(CPU $(awk '/^cpu_ms/ {print $2}' <<<"$out") ms, open_documents $(awk '/open_documents_ms/ {print $2}' <<<"$out") ms;" \
     "medians of $RUNS)"

# Each view of the financial reports screen over the financial year, and the busiest account's general
# ledger (the tool takes the medians itself).
cmake --build --preset release --target tavelo-desk-reports >/dev/null
for lines in "${BOOKS[@]}"; do
    echo "financial reports, $lines lines (medians of $RUNS):"
    build/release/bench/tavelo-desk-reports "$lines" "$RUNS" 2>/dev/null
done

# The EFRIS screen with its queue full: 300 invoices queued, all of them shown.
cmake --build --preset release --target tavelo-desk-efris >/dev/null
EFRIS=build/release/bench/tavelo-desk-efris
out=$("$EFRIS" 300 "$RUNS" 2>/dev/null)
echo "EFRIS screen drawn, 300 queued invoices: $(awk '/efris_screen_ms/ {print $2}' <<<"$out") ms" \
     "(CPU $(awk '/^cpu_ms/ {print $2}' <<<"$out") ms, efris_queue_rows $(awk '/efris_queue_rows_ms/ {print $2}' <<<"$out") ms;" \
     "medians of $RUNS)"

# The settings screen, and the window's painting during a cloud backup of a 50 MB book to a local peer.
cmake --build --preset release --target tavelo-desk-settings >/dev/null
SET=build/release/bench/tavelo-desk-settings
out=$("$SET" 530000 "$RUNS" 2>/dev/null)
echo "settings screen drawn: $(awk '/settings_screen_ms/ {print $2}' <<<"$out") ms (median of $RUNS);" \
     "cloud backup of $(awk '/book_mb/ {print $2}' <<<"$out") MB: $(awk '/^backup_ms/ {print $2}' <<<"$out") ms," \
     "$(awk '/backup_paints/ {print $2}' <<<"$out") paints, longest gap $(awk '/longest_paint_gap_ms/ {print $2}' <<<"$out") ms;" \
     "local backup after sign-out: $(awk '/local_backup_ms/ {print $2}' <<<"$out") ms, the window's longest wait" \
     "$(awk '/longest_tick_gap_ms/ {print $2}' <<<"$out") ms"

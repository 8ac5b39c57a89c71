#!/usr/bin/env bash
# Fails when a text of the user interface has no finished English translation: runs lupdate
# over the layout files and the code into a copy of i18n/quorvel_en.ts and counts the
# entries it leaves unfinished (new texts, and texts whose translation was never written).
#   i18n/check-translations.sh            check only; the .ts in the repository is not touched
#   i18n/check-translations.sh --update   bring i18n/quorvel_en.ts up to date, then check
set -euo pipefail
cd "$(dirname "$0")/.."
ts=i18n/quorvel_en.ts

lupdate=""
for candidate in "${LUPDATE:-}" /usr/lib/qt6/bin/lupdate "$(command -v lupdate6 || true)"; do
    if [ -n "$candidate" ] && [ -x "$candidate" ]; then lupdate=$candidate; break; fi
done
if [ -z "$lupdate" ]; then
    echo "check-translations: lupdate not found (Debian package qt6-l10n-tools)" >&2
    exit 2
fi

# Every folder whose code or layout files show texts to the user. The simulated logger,
# tests, benchmarks and fuzz targets are not part of the user interface.
dirs=()
for d in ui app link protocol device dialogs files ports traffic trend record client profile cli \
         i18n packaging; do
    [ -d "$d" ] && dirs+=("$d")
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$ts" "$work/quorvel_en.ts"
"$lupdate" -silent -I . -locations none -no-obsolete -source-language zh_CN -target-language en \
    "${dirs[@]}" -ts "$work/quorvel_en.ts" 2>"$work/lupdate.err" || {
    cat "$work/lupdate.err" >&2
    exit 2
}
if [ "${1:-}" = "--update" ]; then
    cp "$work/quorvel_en.ts" "$ts"
    echo "check-translations: $ts updated"
fi
# lupdate also reports calls it cannot place (tr() of a variable, tr() in a class without
# Q_OBJECT): those texts would be looked up under another name, or never.
status=0
if grep -v '^$' "$work/lupdate.err" >&2; then
    echo "check-translations: lupdate warned, see above" >&2
    status=1
fi

# A helper named tr() outside a Q_OBJECT class (a free function calling translate() with its
# own context) files its texts under another context than the one it looks up at run time:
# lupdate takes the namespace or the class for the context, so the English is never found.
if helpers=$(grep -rnE '^\s*(static\s+)?(inline\s+)?QString\s+tr\s*\(\s*const\s+char' \
        --include='*.cpp' --include='*.h' "${dirs[@]}"); then
    echo "$helpers" >&2
    echo "check-translations: tr() helpers above hide their context from lupdate; call" \
         "QCoreApplication::translate(\"Context\", \"text\") at each text instead" >&2
    status=1
fi

# An entry is unfinished when lupdate marks it so, or when its translation is empty.
unfinished=$(awk '
    /<message/ { msg = ""; inmsg = 1 }
    inmsg { msg = msg $0 "\n" }
    /<\/message>/ {
        inmsg = 0
        if (msg ~ /type="(vanished|obsolete)"/) next
        if (msg ~ /type="unfinished"/ || msg ~ /<translation><\/translation>/ || msg ~ /<translation\/>/) {
            n = split(msg, lines, "\n")
            for (i = 1; i <= n; i++) if (lines[i] ~ /<source>/) { sub(/^ */, "", lines[i]); print lines[i] }
        }
    }' "$work/quorvel_en.ts")
total=$(grep -c '<message' "$work/quorvel_en.ts" || true)
if [ -n "$unfinished" ]; then
    count=$(printf '%s\n' "$unfinished" | wc -l)
    echo "check-translations: $count of $total texts have no finished English translation:" >&2
    printf '  %s\n' "$unfinished" >&2
    echo "Write their English in $ts (i18n/check-translations.sh --update adds new texts)." >&2
    exit 1
fi
echo "check-translations: all $total texts translated"
exit $status

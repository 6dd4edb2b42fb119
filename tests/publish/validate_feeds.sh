#!/usr/bin/env bash
# Builds sites with tarnwell-build and validates what they publish with
# libxml2: output/sitemap.xml against the sitemap protocol's XML schema,
# output/feed.xml against the RELAX NG schema of RFC 4287 (both in
# tests/schemas/). Usage: validate_feeds.sh TARNWELL_BUILD SOURCE_DIR
set -euo pipefail
build=$1
source_dir=$2
schemas=$source_dir/tests/schemas
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

validate() {  # site folder
  xmllint --noout --schema "$schemas/sitemap.xsd" "$1/output/sitemap.xml"
  xmllint --noout --relaxng "$schemas/atom.rng" "$1/output/feed.xml"
}

# The text of the feed's entry whose id ends in $2.
entry_title() {  # feed file, page name
  xmllint --xpath "string(//*[local-name()='entry'][*[local-name()='id'][substring(., string-length(.) - string-length('$2') + 1) = '$2']]/*[local-name()='title'])" "$1"
}

# The example site, as shipped.
cp -r "$source_dir/example" "$work/example"
"$build" -C "$work/example" >"$work/example.log" 2>&1 || fail "example build: $(cat "$work/example.log")"
grep -qx 'Writing ./output/sitemap.xml' "$work/example.log" || fail "no sitemap log line"
grep -qx 'Writing ./output/feed.xml' "$work/example.log" || fail "no feed log line"
validate "$work/example"
pages=$(find "$work/example/input" -name '*.html' | wc -l)
urls=$(grep -c '<url>' "$work/example/output/sitemap.xml")
[ "$urls" -eq $((pages + 1)) ] || fail "sitemap lists $urls addresses for $pages pages and the index"

# Titles the feed must carry as they show: markup characters and quotes,
# Latin-1 bytes in a page that declares no charset, Shift_JIS bytes in a
# page that declares it.
site=$work/titles
mkdir -p "$site/input/Notes" "$site/templates"
for t in header article footer index-b4 index-after; do : >"$site/templates/$t.html"; done
printf '[site]\nurl = "https://example.org/t/"\n' >"$site/tarnwell.toml"
printf '<title>Fish & chips <b>"best"</b> it'"'"'s</title><body>a</body>' >"$site/input/Notes/marks.html"
printf '<title>Caf\xe9 cr\xe8me</title><body>b</body>' >"$site/input/Notes/latin.html"
printf '<head><meta charset="Shift_JIS"><title>\x93\xfa\x96\x7b\x8c\xea</title></head><body>c</body>' \
  >"$site/input/Notes/sjis.html"
"$build" -C "$site" -q || fail "titles build"
validate "$site"
[ "$(entry_title "$site/output/feed.xml" marks.html)" = 'Fish & chips <b>"best"</b> it'"'"'s' ] ||
  fail "marks title: $(entry_title "$site/output/feed.xml" marks.html)"
[ "$(entry_title "$site/output/feed.xml" latin.html)" = 'Café crème' ] ||
  fail "latin title: $(entry_title "$site/output/feed.xml" latin.html)"
[ "$(entry_title "$site/output/feed.xml" sjis.html)" = '日本語' ] ||
  fail "sjis title: $(entry_title "$site/output/feed.xml" sjis.html)"

# A new site's settings are all commented out: its build is as before.
"$build" --init "$work/new" >/dev/null
[ -f "$work/new/tarnwell.toml" ] || fail "--init wrote no tarnwell.toml"
"$build" -C "$work/new" >"$work/new.log" 2>&1 || fail "new site build"
! grep -q '^Writing' "$work/new.log" || fail "a commented-out settings file wrote: $(cat "$work/new.log")"
[ ! -e "$work/new/output/sitemap.xml" ] && [ ! -e "$work/new/output/feed.xml" ] ||
  fail "a commented-out settings file wrote the sitemap or the feed"
echo "sitemap and feed valid"

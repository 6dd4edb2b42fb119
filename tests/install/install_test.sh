#!/usr/bin/env bash
# scripts/install on a temporary prefix, from the build folder under test:
# every file a user needs lands under the prefix, and the installed
# tarnwell-build starts a site, builds it and finds its preview module.
#   install_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

TARNWELL_INSTALL_FROM=$build_dir "$source_dir/scripts/install" "$prefix/usr" > "$prefix/said"
grep -q "Installed tarnwell and tarnwell-build in $prefix/usr/bin" "$prefix/said"
grep -q "export PATH=\"$prefix/usr/bin:\$PATH\"" "$prefix/said"

missing=0
for path in \
  bin/tarnwell \
  bin/tarnwell-build \
  share/applications/org.tarnwell.Tarnwell.desktop \
  share/icons/hicolor/scalable/apps/tarnwell.svg \
  share/metainfo/org.tarnwell.Tarnwell.metainfo.xml \
  share/man/man1/tarnwell.1.gz \
  share/man/man1/tarnwell-build.1.gz \
  share/bash-completion/completions/tarnwell \
  share/bash-completion/completions/tarnwell-build \
  share/doc/tarnwell/guide.md; do
  [ -s "$prefix/usr/$path" ] || { echo "not installed: $path"; missing=1; }
done
modules=("$prefix"/usr/lib/*/tarnwell/tarnwell-preview.so)
[ -s "${modules[0]}" ] || { echo "not installed: the live preview's module"; missing=1; }
[ "$missing" = 0 ]

# The installed program, away from the build folder.
export PATH="$prefix/usr/bin:$PATH"
cd "$prefix"
tarnwell-build --init site > /dev/null
tarnwell-build -q -C site
test -s site/output/index.html
# The live preview loads its module from the installed folder.
tarnwell-build --serve=0 -q -C site 2> serve.log &
server=$!
for _ in $(seq 100); do grep -q 'serving http' serve.log && break; sleep 0.1; done
kill -INT "$server"
wait "$server" || true
grep -q 'serving http://127.0.0.1:' serve.log || { cat serve.log; exit 1; }

# The list kept with the install removes every file it put there.
installed=$prefix/usr/share/tarnwell/installed-files.txt
grep -q "/usr/bin/tarnwell-build$" "$installed"
xargs rm -f < "$installed"
for path in bin/tarnwell bin/tarnwell-build share/man/man1/tarnwell.1.gz; do
  [ ! -e "$prefix/usr/$path" ] || { echo "not removed: $path"; exit 1; }
done

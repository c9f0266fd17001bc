# Sourced by the tool smoke scripts: takes the source folder and the tools
# folder from the command line, makes a temporary work folder (removed at
# exit) holding a copy of the bundled game, its archives packed by the tools,
# the test fixtures and "tools" naming the tools folder, and enters it.
set -u
source_dir=$1
tools_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$source_dir/game" "$work/game"
mkdir -p "$work/tests"
cp -r "$source_dir/tests/fixtures" "$work/tests/fixtures"
ln -s "$tools_dir" "$work/tools"
cd "$work" || exit 1
for folder in texture script raw; do tools/vorly-pack build "game/$folder" || exit 1; done

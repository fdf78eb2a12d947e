#!/bin/sh
# The layering check on a small tree of its own: a tree that keeps the layers
# passes; each kind of breach fails, naming the file and line.
set -eu
CHECK=$1
TREE=$(mktemp -d)
trap 'rm -rf "$TREE"' EXIT
mkdir -p "$TREE/platform" "$TREE/base" "$TREE/engine/parsers" "$TREE/core" "$TREE/ui"

cat > "$TREE/platform/window.cpp" <<'X'
#include <QWidget>
#include "platform/window.h"
X
cat > "$TREE/base/ok.cpp" <<'X'
#include "base/ok.h"
#include "platform/sync.h"
#include <string>
X
cat > "$TREE/core/player.cpp" <<'X'
#include "base/ok.h"
#include "engine/player.h"
X
cat > "$TREE/ui/frame.cpp" <<'X'
#include "core/player.h"
#include "engine/parsers/demux_mp3.h"
X
"$CHECK" "$TREE" > "$TREE/out" || { cat "$TREE/out"; echo "FAIL: a tree that keeps the layers was refused"; exit 1; }

fails_with() {  # file text expected-line
    printf '%s\n' "$2" > "$TREE/$1"
    if "$CHECK" "$TREE" > "$TREE/out"; then
        cat "$TREE/out"; echo "FAIL: $1 passed"; exit 1
    fi
    grep -qF "$3" "$TREE/out" || { cat "$TREE/out"; echo "FAIL: no \"$3\""; exit 1; }
    rm "$TREE/$1"
}
fails_with base/bad.cpp '#include "base/ok.h"
#include "core/config.h"' 'base/bad.cpp:2: includes "core/config.h"'
fails_with platform/bad.h '#pragma once
#include "base/socket.h"' 'platform/bad.h:2: includes "base/socket.h"'
fails_with engine/parsers/bad.cpp '#include "skin/theme_data.h"' 'engine/parsers/bad.cpp:1:'
fails_with core/bad.cpp '
#include "engine/parsers/demux_mp3.h"' 'core/bad.cpp:2:'
fails_with core/qt.cpp '#include <QString>' 'core/qt.cpp:1: includes <QString>'
fails_with engine/alsa.cpp '#  include <alsa/asoundlib.h>' 'engine/alsa.cpp:1:'
fails_with base/pulse.h '#include <pulse/simple.h>' 'base/pulse.h:1:'
fails_with ui/upward.cpp '#include "core/config.h"
#include "app/list_registry.h"' 'ui/upward.cpp:2: includes "app/list_registry.h": ui/ includes nothing of app/'
mkdir -p "$TREE/online"
fails_with online/upward.h '#include "ui/player/sync_player.h"' 'online/upward.h:1:'
echo "scratch tree: every breach named with its file and line"

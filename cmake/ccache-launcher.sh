#!/bin/sh
# Compiler launcher: ccache with paths taken relative to the checkout, so every
# build folder of the project shares the cached objects.
CCACHE_BASEDIR=$(cd "$(dirname "$0")/.." && pwd)
CCACHE_NOHASHDIR=1
export CCACHE_BASEDIR CCACHE_NOHASHDIR
exec ccache "$@"

#!/bin/sh
# Removes what ./install.sh put in place: the same options (--system, --prefix DIR)
# pick the same folders. See install.sh --help.
exec "$(dirname "$0")/install.sh" --uninstall "$@"

# Shared by the scripts that unpack a Debian source package into the project's cache
# without touching the system's apt sources: a private apt state points at the same
# mirror the machine already uses, with the suite that carries the package.
# Source it, then call debian_source_init SUITE; "${debian_apt_opts[@]}" and
# $debian_work are set, and the work directory goes when the script exits.

# The first Debian mirror named in the machine's own apt configuration.
debian_mirror() {
  local uri=""
  if compgen -G "/etc/apt/sources.list.d/*.sources" >/dev/null; then
    uri=$(awk '/^URIs:/ {for (i = 2; i <= NF; i++) if ($i !~ /security/) {print $i; exit}}' \
      /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n 1)
  fi
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri=$(awk '$1 == "deb" && $0 !~ /security/ {for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) {print $i; exit}}' \
      /etc/apt/sources.list | head -n 1)
  fi
  [ -n "$uri" ] || { echo "$(basename "$0"): no Debian mirror found in the apt configuration" >&2; exit 1; }
  echo "$uri"
}

debian_source_init() { # suite
  local mirror
  mirror=$(debian_mirror)
  debian_work=$(mktemp -d)
  trap 'rm -rf "$debian_work"' EXIT
  mkdir -p "$debian_work/lists/partial" "$debian_work/cache/archives/partial"
  echo "deb-src $mirror $1 main" >"$debian_work/sources.list"
  debian_apt_opts=(-o "Dir::Etc::sourcelist=$debian_work/sources.list" -o "Dir::Etc::sourceparts=-"
    -o "Dir::State::Lists=$debian_work/lists" -o "Dir::Cache=$debian_work/cache"
    -o "APT::Sandbox::User=root")
  apt-get "${debian_apt_opts[@]}" update >&2
}

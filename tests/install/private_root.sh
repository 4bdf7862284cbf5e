# Shared by the package tests: a private root with a dpkg database and an apt of its
# own, so that packages are installed as a user's apt install ./file.deb does while
# nothing on the machine changes. Sourced after support/checks.sh, which makes $work.
#
# private_root <package file...>: makes $root and its database $admin. The database
# records as installed what the packages depend on (the C library, Qt, the fonts), at
# the machine's versions: their files are the machine's own, which the installed
# programs run with, so every dependency check of dpkg and apt stays on. Those names
# are left in $private_root_needs.
private_root() {
  root=$work/root admin=$work/root/var/lib/dpkg
  mkdir -p "$admin/updates" "$admin/info"
  touch "$admin/status"
  local arch package version
  arch=$(dpkg --print-architecture)
  private_root_needs=$(for deb in "$@"; do dpkg-deb -f "$deb" Depends; done |
                       tr ',|' '\n\n' | sed 's/^ *//; s/ .*//' | grep -v '^qal4410' | sort -u)
  for package in $private_root_needs; do
    version=$(dpkg-query -W -f='${Version}' "$package" 2>/dev/null) || version=""
    printf '%s\n' "Package: $package" "Status: install ok installed" "Priority: optional" \
      "Maintainer: the machine <root@localhost.invalid>" "Architecture: $arch" \
      "Version: ${version:-99:1}" "Description: the machine's $package" "" >>"$admin/status"
    touch "$admin/info/$package.list"
  done
  # apt's configuration, state, cache and logs all in the work folder, no package
  # source, no lock on the machine's.
  mkdir -p "$work/apt/parts" "$work/apt/state/lists/partial" "$work/apt/cache/archives/partial"
  cat >"$work/apt.conf" <<CONF
Dir::Etc::Parts "$work/apt/parts";
Dir::Etc::PreferencesParts "$work/apt/parts";
Dir::Etc::SourceList "/dev/null";
Dir::Etc::SourceParts "$work/apt/parts";
Dir::Etc::TrustedParts "$work/apt/parts";
Dir::State "$work/apt/state";
Dir::State::status "$admin/status";
Dir::Cache "$work/apt/cache";
Dir::Log "$work/apt";
Debug::NoLocking "true";
APT::Sandbox::User "root";
APT::Install-Recommends "false";
DPkg::Options { "--root=$root"; "--admindir=$admin"; "--force-not-root"; "--log=$work/dpkg.log"; };
CONF
}
dpkg_private() {
  dpkg --root="$root" --admindir="$admin" --force-not-root --log="$work/dpkg.log" "$@"
}
apt_private() { APT_CONFIG=$work/apt.conf DEBIAN_FRONTEND=noninteractive apt-get -y "$@"; }
installed() { dpkg-query --admindir="$admin" -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null | grep -q '^ii'; }

# deb_src_entries FILE: the `deb` entries of an apt sources file again as `deb-src` entries, with
# the same archive, suites, components and options, for the fetch of a source package from
# wherever the machine's apt gets its binary packages (scripts/fetch_luajit.sh).
#   *.sources  deb822: each paragraph whose Types include deb, with Types: deb-src; every other
#              field (URIs, Suites, Components, Signed-By with an inline key, Enabled, ...) is
#              kept as it is
#   otherwise  one-line entries: "deb [options] URI SUITE [COMPONENT...]" becomes the same line
#              with deb-src
deb_src_entries() {
  case "$1" in
    *.sources)
      awk '
        function flush() { if (keep) printf "%s\n", paragraph; paragraph = ""; keep = 0 }
        /^[ \t]*$/ { flush(); next }
        tolower($0) ~ /^types[ \t]*:/ {
          n = split(substr($0, index($0, ":") + 1), types, /[ \t]+/)
          for (i = 1; i <= n; i++) if (types[i] == "deb") keep = 1
          paragraph = paragraph "Types: deb-src\n"; next
        }
        { paragraph = paragraph $0 "\n" }
        END { flush() }' "$1" ;;
    *)
      awk '$1 == "deb" { sub(/^[ \t]*deb[ \t]+/, "deb-src "); print }' "$1" ;;
  esac
}

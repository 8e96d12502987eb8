# Sourced by the build, run and test scripts: puts a Node.js that the web UI's tools run on (20.19
# or a later 20, 22.12 or a later 22, 24 or later) first on PATH. Debian 12's own nodejs is 18;
# when the system's is not one of these, install-deps.sh fetches Node.js 20 from the npm registry
# into this cache.
ZORVEK_NODE_DIR="${XDG_CACHE_HOME:-$HOME/.cache}/zorvek-node"
ZORVEK_NODE_PACKAGE="node-linux-$(uname -m | sed 's/x86_64/x64/; s/aarch64/arm64/')"

zorvek_node_fits() {
  local v
  v=$(node --version 2>/dev/null) || return 1
  v=${v#v}
  local major=${v%%.*} rest=${v#*.}
  local minor=${rest%%.*}
  (((major == 20 && minor >= 19) || (major == 22 && minor >= 12) || major >= 24))
}

if [[ -x "$ZORVEK_NODE_DIR/node_modules/$ZORVEK_NODE_PACKAGE/bin/node" ]] && ! zorvek_node_fits; then
  export PATH="$ZORVEK_NODE_DIR/node_modules/$ZORVEK_NODE_PACKAGE/bin:$PATH"
fi

#!/usr/bin/env bash
# Fails when filters/ holds a namespace-scope variable that is not const, other
# than the state the filters share on purpose: the noise tables and the
# cellular key (redrawn from Rnd before every step), the cellular Poisson table
# and the cellular nearest points left by the last pass. A filter's
# parameters travel in its parameter struct, not through file-level copies.
set -euo pipefail
cd "$(dirname "$0")/.."
allowed='^filters/noise\.(h|cpp):[0-9]+:(extern )?(int32_t KRandom|std::vector<int32_t> p|std::vector<float> g1|std::vector<std::array<float, 2>> g2|std::vector<std::array<float, 3>> g3|std::vector<float> impulseTab|std::vector<float> table|bool impulseTabFlag)\b|^filters/cellular\.(h|cpp):[0-9]+:(extern )?std::vector<(TPoint> results|uint8_t> probabilities);'
# Column-0 declarations of data: namespaces are not indented, so these are at
# namespace scope; a parameter list makes a function, not a variable.
variable='^(extern |static |thread_local )?[A-Za-z_][A-Za-z0-9_:<>, ]*[ &*]+[A-Za-z_][A-Za-z0-9_]*(\[[^]]*\])*( *(=[^;(]*|\{[^;]*\}))?(, *[A-Za-z_][A-Za-z0-9_]*( *(=[^;(]*|\{[^;]*\}))?)*;'
not_data=':[0-9]+:(extern )?(const|constexpr|inline|using|namespace|struct|class|template|enum|typedef|return|friend)\b'
hits=$(grep -nE "$variable" filters/*.h filters/*.cpp | grep -vE "$not_data" | grep -vE "$allowed" || true)
if [ -n "$hits" ]; then
  echo "mutable namespace-scope variables in filters/ (pass them in a parameter struct or a context):"
  echo "$hits"
  exit 1
fi

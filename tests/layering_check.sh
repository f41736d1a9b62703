#!/usr/bin/env bash
# Fails when a lower layer includes a higher one, or the engine includes its
# step adapters. Layers, lowest first: platform, pixel, filters, chain, app.
set -euo pipefail
cd "$(dirname "$0")/.."
layers=(platform pixel filters chain app)
status=0
for ((i = 0; i < ${#layers[@]}; i++)); do
  lower=${layers[i]}
  for ((j = i + 1; j < ${#layers[@]}; j++)); do
    higher=${layers[j]}
    if hits=$(grep -rnE "#include +\"${higher}/" "$lower" --include='*.h' --include='*.cpp' |
      grep -v "^${lower}/steps/" || true) && [ -n "$hits" ]; then
      # chain/steps is the adapters' own library over chain; it may not reach app either.
      echo "$lower includes $higher:"; echo "$hits"; status=1
    fi
  done
done
if hits=$(grep -rnE '#include +"chain/steps/' chain --include='*.h' --include='*.cpp' | grep -v '^chain/steps/' || true) &&
  [ -n "$hits" ]; then
  echo "chain includes chain/steps:"; echo "$hits"; status=1
fi
if hits=$(grep -rnE '#include +"app/' chain/steps --include='*.h' --include='*.cpp' 2>/dev/null || true) && [ -n "$hits" ]; then
  echo "chain/steps includes app:"; echo "$hits"; status=1
fi
# The pixel core and the filters reach no network client, and the GPU stand-ins
# only where a routine calls one of the framework's named filters.
gpu_callers='^(pixel/alpha\.h|pixel/grey_keying\.h|filters/gpu_wrappers\.(h|cpp)):'
if hits=$(grep -rnE '#include +"platform/net/' pixel filters --include='*.h' --include='*.cpp' || true) && [ -n "$hits" ]; then
  echo "pixel or filters include a network client:"; echo "$hits"; status=1
fi
if hits=$(grep -rnE '#include +"platform/gpu/' pixel filters --include='*.h' --include='*.cpp' | grep -vE "$gpu_callers" || true) &&
  [ -n "$hits" ]; then
  echo "pixel or filters include a GPU stand-in outside the named-filter callers:"; echo "$hits"; status=1
fi
# Inside app, lowest first: the shared pieces and the data, the services, the
# dialogs, the windows (preset browser, filter editor, main window), the
# program block. A folder includes its own level or lower; a new folder is
# given its place here.
app_level() {
  case $1 in
  common | data) echo 0 ;;
  services) echo 1 ;;
  dialogs) echo 2 ;;
  browser | editor | main_window) echo 3 ;;
  program) echo 4 ;;
  *) echo unknown ;;
  esac
}
while IFS= read -r hit; do
  file=${hit%%:*}
  from=${file#app/}
  from=${from%%/*}
  to=$(sed -E 's/^[^:]*:[0-9]+: *#include +"app\/([A-Za-z_]+)\/.*/\1/' <<<"$hit")
  lf=$(app_level "$from")
  lt=$(app_level "$to")
  if [ "$lf" = unknown ] || [ "$lt" = unknown ]; then
    echo "app folder without a place in the order ($from -> $to):"; echo "$hit"; status=1
  elif ((lt > lf)); then
    echo "app/$from includes the higher app/$to:"; echo "$hit"; status=1
  fi
done < <(grep -rnE '#include +"app/[A-Za-z_]+/' app --include='*.h' --include='*.cpp' || true)
# The engine owns the run flags: the windows change them through its methods
# (Run, RequestStop, ClearStopRequest, HoldSubmission), never by assignment.
if hits=$(grep -rnE 'pixel::Flag[A-Za-z]+ *=[^=]' app --include='*.h' --include='*.cpp' || true) && [ -n "$hits" ]; then
  echo "app assigns an engine run flag:"; echo "$hits"; status=1
fi
# The engine keeps its state to itself (chain/engine_state.h): app reads
# TExecutor::Status and acts through the executor's verbs. No file of app
# assigns a member of the engine's state (a Flag of the engine or any other
# of its fields, through `.`, `->` or Engine()), copies into an engine bitmap
# (CopyInto is the engine's own copy), reaches the state (Internals, StepRun),
# or reaches the step registry, which the engine holder alone fills.
state_fields=$(perl -ne 's{//.*}{}; next unless /^    (?:bool|int|std::string|TBitmapPtr|TLayers|TPreviewGeometry) +(.*)$/;
  for (split /,/, $1) { print "$1\n" if /^\s*([A-Za-z_]\w*)\s*(=|;|$)/ }' chain/engine_state.h | sort -u | paste -sd'|')
[ -n "$state_fields" ] || { echo "no engine state fields found in chain/engine_state.h"; status=1; }
# The engine as the windows name it: Engine (a window's pointer), Engine(),
# engine, engine_ or e (a local reference).
engine='\b(Engine(\(\))?|engine_?|e)(\.|->)'
assign='( *(=[^=]|[-+*/|&]=)|\+\+|--)'
if hits=$(grep -rnE "${engine}(Flag[A-Za-z0-9_]*|${state_fields})${assign}|Engine\(\)\.[A-Za-z0-9_]+${assign}" app \
  --include='*.h' --include='*.cpp' || true) && [ -n "$hits" ]; then
  echo "app writes an engine member:"; echo "$hits"; status=1
fi
if hits=$(grep -rnE '\bCopyInto\(|(\.|->)(Internals|StepRun)\(' app --include='*.h' --include='*.cpp' || true) && [ -n "$hits" ]; then
  echo "app copies into an engine bitmap or reaches the engine's state:"; echo "$hits"; status=1
fi
if hits=$(grep -rnE '#include +"chain/(step_registry\.h|steps/)|TStepRegistry|(\.|->)Registry\(' app --include='*.h' --include='*.cpp' |
  grep -vE '^app/program/engine_holder\.(h|cpp):' || true) && [ -n "$hits" ]; then
  echo "app reaches the step registry outside the engine holder:"; echo "$hits"; status=1
fi
exit $status

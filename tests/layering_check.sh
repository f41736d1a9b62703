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
if hits=$(grep -rnE '#include +"app/[A-Za-z_]+/' app --include='*.h' --include='*.cpp' | awk '
  function level(folder) {
    if (folder == "common" || folder == "data") return 0
    if (folder == "services") return 1
    if (folder == "dialogs") return 2
    if (folder == "browser" || folder == "editor" || folder == "main_window") return 3
    if (folder == "program") return 4
    return -1
  }
  {
    from = $0; sub(/^app\//, "", from); sub(/\/.*/, "", from)
    to = $0; sub(/^[^:]*:[0-9]+: *#include +"app\//, "", to); sub(/\/.*/, "", to)
    if (level(from) < 0 || level(to) < 0) print "app folder without a place in the order (" from " -> " to "): " $0
    else if (level(to) > level(from)) print "app/" from " includes the higher app/" to ": " $0
  }') && [ -n "$hits" ]; then
  echo "$hits"; status=1
fi
# The engine's run state belongs to the engine: app changes it only through
# the executor's verbs. No file of app writes a variable that a lower layer
# declares (assigns it, steps it, or reaches into it through `.`, `->` or
# `[]`: pixel::FDest.reset() is a write), with these cases allowed by design:
# - what the application gives the lower layers at start-up: the folders
#   (ParamsPath, ToolsPath, ExtTmp) and the colour ramp (Ramp);
# - the hooks (std::function variables), set by the higher layer;
# - the progress hook's message counter TimerCount (app/common/progress_hook.cpp).
inputs='ParamsPath|ToolsPath|ExtTmp|Ramp'
lower_state=$(find platform pixel filters chain -name '*.h' -not -path 'platform/sksl/*' -print0 | xargs -0 perl -ne '
  s{//.*}{}; print "$1\n" if /^\s*extern\s+(?!const\b|constexpr\b)(?![^;]*[Ff]unction)[^;()]*?\b(\w+)\s*(?:\[[^\]]*\])?\s*;/' |
  grep -vxE "$inputs|TimerCount" | sort -u | paste -sd'|')
[ -n "$lower_state" ] || { echo "no variables of the lower layers found"; status=1; }
lower='\b(pixel|chain|filters|platform)::([A-Za-z_][A-Za-z0-9_]*::)*'
write='( *(=[^=]|[-+*/%|&^]=|<<=|>>=|\+\+|--|\.|->|\[))'
written() { echo "$lower($1)\\b$write|(\\+\\+|--) *$lower($1)\\b"; }
if hits=$(grep -rnE "$(written "$lower_state")" app --include='*.h' --include='*.cpp' || true) && [ -n "$hits" ]; then
  echo "app writes a variable of a lower layer (the engine's state: use the executor's verbs):"; echo "$hits"; status=1
fi
if hits=$(grep -rnE "$(written TimerCount)" app --include='*.h' --include='*.cpp' | grep -v '^app/common/progress_hook\.cpp:' || true) &&
  [ -n "$hits" ]; then
  echo "app writes TimerCount outside the progress hook:"; echo "$hits"; status=1
fi
# The engine keeps its state to itself (chain/engine_state.h): app reads
# TExecutor::Status and acts through the executor's verbs. The models the
# editor's widgets display and edit (Controls, Codec, Chain) are the engine
# members app may write; the chain model's hooks (Chain.Host) are the
# engine's, set once by it. No file of app assigns any other member of the
# engine (a Flag of the engine or any other of its fields, through `.`, `->`
# or Engine()), sets a hook of the chain model, copies into an engine bitmap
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
if hits=$(grep -rnE '\bChain(\.|->)Host(\.[A-Za-z0-9_]+)?'"$assign"'|TChainHost *[&*]' app --include='*.h' --include='*.cpp' || true) &&
  [ -n "$hits" ]; then
  echo "app sets a hook of the engine's chain model:"; echo "$hits"; status=1
fi
if hits=$(grep -rnE '\bCopyInto\(|(\.|->)(Internals|StepRun)\(' app --include='*.h' --include='*.cpp' || true) && [ -n "$hits" ]; then
  echo "app copies into an engine bitmap or reaches the engine's state:"; echo "$hits"; status=1
fi
if hits=$(grep -rnE '#include +"chain/(step_registry\.h|steps/)|TStepRegistry|(\.|->)Registry\(' app --include='*.h' --include='*.cpp' |
  grep -vE '^app/program/engine_holder\.(h|cpp):' || true) && [ -n "$hits" ]; then
  echo "app reaches the step registry outside the engine holder:"; echo "$hits"; status=1
fi
# The program wires the windows through what they offer: their methods and
# the hooks they declare (std::function members). Through its pointers to the
# windows of app/main_window, browser, editor and dialogs it names none of
# their data members (widgets, timers, flags, other fields).
if hits=$(perl -e '
  my %header = map { m{/(\w+)\.h$} ? ($1 => $_) : () } glob("app/{main_window,browser,editor,dialogs}/*.h");
  my %fields;
  for my $owner (glob("app/program/*.h")) {
    open my $in, "<", $owner or die "$owner: $!";
    while (<$in>) {
      next unless /(?:std::unique_ptr<T(\w+)>|\bT(\w+)\*)\s+(\w+_)\b/;
      my ($class, $pointer) = ($1 // $2, $3);
      (my $file = $class) =~ s/(?<=[a-z0-9])([A-Z])/_$1/g;
      my $header = $header{lc $file} or next;
      open my $h, "<", $header or die "$header: $!";
      my @names;
      while (<$h>) {
        s{//.*}{};
        next if /[()]/ || /^\s*(?:static|using|friend|enum|class|struct|template|typedef|return|public|private|protected)\b/;
        push @names, $1 if /^\s+[\w:<>,*&\s]+?\b(\w+)\s*(?:=[^;]*|\{[^;]*\})?;\s*$/;
      }
      $fields{$pointer} = join "|", @names if @names;
    }
  }
  for my $source (glob("app/program/*.cpp")) {
    open my $in, "<", $source or die "$source: $!";
    while (my $line = <$in>) {
      for my $pointer (sort keys %fields) {
        if ($line =~ /\b\Q$pointer\E->(?:$fields{$pointer})\b/) { print "$source:$.:$line"; last }
      }
    }
  }') && [ -n "$hits" ]; then
  echo "app/program names a data member of a window (add a method to the window):"; echo "$hits"; status=1
fi
exit $status

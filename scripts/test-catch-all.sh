#!/usr/bin/env bash
# The catch-all check on a scratch copy of the sources: the copy passes as it is; each planted
# handler below that swallows what it caught makes the check fail and name its file and line,
# and each planted handler that logs, rethrows or returns a result passes.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="${1:-$(cd "$here/.." && pwd)}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

copy() {
  mkdir -p "$scratch/src"
  (cd "$root" && find . \( -path ./build -o -path './build-*' -o -path ./.git -o -path ./var \) \
     -prune -o -type f \( -name '*.h' -o -name '*.cpp' \) -print0 |
     tar -cf - --null -T -) | tar -xf - -C "$scratch/src"
}

failures=0
# expect <pass|fail> <file> <handler text>: appends a function holding the handler to the file
# of the copy and runs the check, then puts the file back as it was, so every case starts from
# the unchanged copy; a failing handler must be reported at its own line, and the check must
# exit with code 1.
expect() {
  local want="$1" file="$2" handler="$3" out status line target="$scratch/src/$2" kept=""
  mkdir -p "$(dirname "$target")"
  if [ -f "$target" ]; then cp -p "$target" "$scratch/kept"; kept=1; fi
  touch "$target"
  line=$(($(wc -l <"$target") + 5))
  printf '\nvoid plantedhandler() {\n  try {\n    work();\n%s\n}\n' "$handler" >>"$target"
  set +e
  out="$("$here/check-catch-all.sh" "$scratch/src" 2>&1)"
  status=$?
  set -e
  if [ -n "$kept" ]; then mv "$scratch/kept" "$target"; else rm -f "$target"; fi
  if [ "$want" = fail ]; then
    if [ "$status" -ne 1 ] || ! grep -q "^$file:$line: catch (...) in plantedhandler" <<<"$out"; then
      echo "FAILED: silent handler in $file was not caught at line $line with exit code 1 (got $status): $handler"
      echo "$out"
      failures=$((failures + 1))
      return
    fi
  elif grep -q "^$file:" <<<"$out"; then
    echo "FAILED: handler in $file was refused: $handler"
    echo "$out"
    failures=$((failures + 1))
    return
  fi
  echo "ok: $want $file: $(tr '\n' ' ' <<<"$handler")"
}

copy
if ! out="$("$here/check-catch-all.sh" "$scratch/src" 2>&1)"; then
  echo "FAILED: the unchanged copy does not pass"
  echo "$out"
  failures=$((failures + 1))
fi

# Handlers that swallow the failure.
expect fail tables/zysettings.cpp '  } catch (...) {
  }'
expect fail db/scratch.cpp '  } catch (...) { processevents(); }'
expect fail base/qzrfiles.cpp '  } catch (...) {
    // Nothing to do here.
  }'
expect fail inventory/zyinventory.cpp '  } catch (...) {
    ok = false;
    return;
  }'
expect fail app/scratch.h '  } catch (...) {
    if (ready) {
      cleanup();
    }
  }'
expect fail base/sessionhook.cpp '  } catch (...) {
  }'
# Handlers that look as if they reported: a success returned, a dialog shown, a name that holds
# "log" without being one of the log functions, the words only in a string or a comment.
expect fail tables/zysettings.cpp '  } catch (...) {
    return true;
  }'
expect fail base/ui/scratch.cpp '  } catch (...) {
    messagedialog("Import failed");
  }'
expect fail base/ui/scratch.cpp '  } catch (...) {
    platform::userprompt().showmessage(platform::MessageKind::Warning, "", "Import failed");
  }'
expect fail catalogue/scratch.cpp '  } catch (...) {
    reloadcatalog(name);
  }'
expect fail catalogue/scratch.cpp '  } catch (...) {
    catalogue.clear();
    backlog.Add(name);
  }'
expect fail order/scratch.cpp '  } catch (...) {
    showmessage("Nothing to log(); we throw nothing away");
  }'
expect fail order/scratch.cpp '  } catch (...) {
    cleanup();  // return -1; throw; log("x");
  }'
# Handlers that log, rethrow or return a result.
expect pass tables/zysettings.cpp '  } catch (...) {
    logcaughtexception("Planted");
  }'
expect pass db/scratch.cpp '  } catch (...) {
    Quicklog("Planted failed: " + currentexceptiontext());
  }'
expect pass order/scratch.cpp '  } catch (...) {
    cleanup();
    throw;
  }'
expect pass calc/scratch.cpp '  } catch (...) {
    return -1;
  }'
expect pass calc/scratch.cpp '  } catch (...) {
    return false;
  }'
expect pass base/scratch.cpp '  } catch (...) {
    zysessionlog("Planted failed: " + currentexceptiontext());
  }'
expect pass app/scratch.cpp '  } catch (...) {
    host_.log("Error: " + currentexceptiontext());
  }'
expect pass supplier/scratch.cpp '  } catch (...) {
    error = currentexceptiontext();
  }'
# Test programs and benchmarks are not library code.
expect pass tests/tables/scratch.cpp '  } catch (...) {
  }'
expect pass bench/scratch.cpp '  } catch (...) {
  }'

if [ "$failures" -ne 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "catch-all check: all cases as expected"

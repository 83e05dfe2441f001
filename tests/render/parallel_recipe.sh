#!/usr/bin/env bash
# The manual's recipe for a library spread over several machines, run with
# GNU parallel on this machine: two "hosts" reached through an ssh of the
# test's own (each host a folder of its own, as a remote home: files go
# there by rsync as to a real host, the render runs there), one
# harshbloom-render per file, the program file sent along. The files that
# come back must equal those of a single run here, and the hosts must be
# left clean.
#
#   tests/render/parallel_recipe.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
render="$build/render/harshbloom-render"
probe="$build/tests/render/cross/lv2_dsp_probe"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The hosts' ssh: options, the host, then the command line, run by a shell
# in the host's home with harshbloom-render on its PATH. The test's own
# environment may have no SHELL (CI's has none).
mkdir -p bin hosts/alpha hosts/beta
cat > bin/ssh <<SSH
#!/usr/bin/env bash
while [ \$# -gt 0 ]; do
  case "\$1" in
    -l|-p|-o|-i|-S|-F|-c|-m|-e) shift 2 ;;
    --) shift; break ;;
    -*) shift ;;
    *) break ;;
  esac
done
host=\$1
shift
[ "\$1" = -- ] && shift
home="$work/hosts/\$host"
[ -d "\$home" ] || { echo "ssh: no host \$host" >&2; exit 255; }
cd "\$home"
# As sshd does: the login's shell in SHELL (GNU parallel runs the command
# with it on the remote side, and a run without one renders nothing).
SHELL=/bin/bash HOME="\$home" PATH="$(dirname "$render"):\$PATH" exec bash -c "\$*"
SSH
chmod +x bin/ssh

# A small library and a program file.
mkdir library
for i in 1 2 3 4 5 6; do
  "$probe" --signal "library/take$i.wav" $((44100 + (i % 2) * 3900)) "0.$((2 + i))"
done
"$probe" --program-file 40 program.txt

# A single run, here.
"$render" -f program.txt -o single/ library/*.wav

# The recipe as the manual gives it: from the folder of the inputs, the
# program file beside them (in a folder below, two jobs on one host could
# race: one's clean-up removing the folder as the other's input arrives).
cp program.txt library/
(cd library && parallel --will-cite --joblog ../jobs.log --ssh "$work/bin/ssh" -S 2/alpha,2/beta \
  --basefile program.txt --transferfile {} --return {.}-hb.wav --cleanup \
  harshbloom-render -j 1 -f program.txt -o {.}-hb.wav {} ::: take*.wav) > parallel.log 2>&1 ||
  echo "parallel ended with status $?"

status=0
for f in library/take*.wav; do
  case "$f" in *-hb.wav) continue ;; esac
  name=$(basename "$f" .wav)
  if ! cmp -s "library/$name-hb.wav" "single/$name.wav"; then
    echo "library/$name-hb.wav differs from the single run's"
    status=1
  fi
done
# Each host rendered some of the files, and kept none of them.
for h in alpha beta; do
  if ! awk -v h=$h 'NR > 1 && $2 == h { found = 1 } END { exit !found }' jobs.log; then
    echo "host $h rendered nothing"
    status=1
  fi
  left=$(find "hosts/$h" -type f -name '*.wav' | wc -l)
  if [ "$left" -ne 0 ]; then
    echo "host $h kept $left files"
    status=1
  fi
done
if [ $status -ne 0 ]; then
  echo "--- what parallel said"; cat parallel.log
  echo "--- its jobs"; cat jobs.log
fi
[ $status -eq 0 ] && echo "the parallel recipe gives the single run's files"
exit $status

#!/usr/bin/env python3
"""What the title lookup costs, measured in one run:
  scripts/lookup-figures.py build/cdaudio [RUNS]
- `--toc` of an image whose titles are in the cache, against `--no-lookup` (medians of
  RUNS interleaved runs);
- a headless play of 200 polls while a server takes 10 s to answer, against
  `--no-lookup`: wall time, CPU time and where the readout got to (three runs each).
"""
import json
import os
import resource
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

player = os.path.abspath(sys.argv[1])
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 60
work = tempfile.mkdtemp(prefix='lookup-figures-')
os.chdir(work)
with open('disc.bin', 'wb') as f:
    f.write(bytes(900 * 2352))
with open('disc.cue', 'w') as f:
    f.write('FILE "disc.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n'
            '  TRACK 02 AUDIO\n    INDEX 01 00:04:00\n  TRACK 03 AUDIO\n    INDEX 01 00:08:00\n')
listing = subprocess.run([player, '--toc', '--no-lookup', 'disc.cue'], capture_output=True, text=True).stdout
disc_id = listing.split('\n')[0].split(': ')[1]
os.makedirs('cache/cdaudio')
with open(f'cache/cdaudio/{disc_id}.json', 'w') as f:
    json.dump({'disc': disc_id, 'album': 'Ours', 'performer': 'Band',
               'tracks': [{'title': t, 'performer': ''} for t in ('One', 'Two', 'Three')]}, f)
env = dict(os.environ, XDG_CACHE_HOME=os.path.join(work, 'cache'))

# A server that takes ten seconds to answer anything.
server = socket.socket()
server.bind(('127.0.0.1', 0))
server.listen(16)
port = server.getsockname()[1]


def slowly(client):
    time.sleep(10)
    try:
        client.sendall(b'HTTP/1.1 503 Busy\r\nContent-Length: 0\r\n\r\n')
    except OSError:
        pass
    client.close()


def serve():
    while True:
        client, _ = server.accept()
        threading.Thread(target=slowly, args=(client,), daemon=True).start()


threading.Thread(target=serve, daemon=True).start()
slow = ['--musicbrainz', f'http://127.0.0.1:{port}', '--cddb', f'http://127.0.0.1:{port}/cddb.cgi']

times = {'cached': [], 'no-lookup': []}
for _ in range(runs):
    for name, option in (('cached', slow), ('no-lookup', ['--no-lookup'])):
        started = time.perf_counter()
        out = subprocess.run([player, '--toc', *option, 'disc.cue'], env=env, capture_output=True, text=True).stdout
        times[name].append(time.perf_counter() - started)
        assert name != 'cached' or 'Album: Ours' in out, out
cached, plain = (statistics.median(times[k]) for k in ('cached', 'no-lookup'))
print(f'--toc, titles cached: {1000 * cached:.1f} ms; --no-lookup: {1000 * plain:.1f} ms; '
      f'{cached / plain:.3f} x (medians of {runs})')

with open('keys', 'w') as f:
    f.write('key p\npoll 200\ntext -\nkey q\n')
os.makedirs('empty')
for _ in range(3):
    for name, option in (('server taking 10 s', slow), ('--no-lookup', ['--no-lookup'])):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        started = time.perf_counter()
        out = subprocess.run([player, '--display', 'headless', '--clock', 'real', '--audio', 'none', '--script', 'keys',
                              *option, 'disc.cue'], env=dict(env, XDG_CACHE_HOME=os.path.join(work, 'empty')),
                             capture_output=True, text=True).stdout
        wall = time.perf_counter() - started
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu = after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime
        readout = next((line.strip() for line in out.split('\n') if 'Disc -' in line), '?')
        print(f'{name}: {wall:.2f} s, {cpu:.2f} s of CPU, readout "{" ".join(readout.split()[:4])}"')

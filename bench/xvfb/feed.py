"""feed.py GO STOP [B/s]: opens a raw pty, prints the slave's path, waits for the file GO, then
writes random bytes every 10 ms (default 256: 25.6 kB/s) until the file STOP appears, prints what
it wrote, and keeps the pty open until it is ended. Removing GO and STOP and creating GO again
starts a new flood on the same pty."""
import os, pty, random, sys, time, tty

go, stop = sys.argv[1], sys.argv[2]
piece = int(sys.argv[3]) // 100 if len(sys.argv) > 3 else 256
m, s = pty.openpty()
tty.setraw(s)
print(os.ttyname(s), flush=True)
rng = random.Random(42)
while True:
    while not os.path.exists(go):
        time.sleep(0.02)
    t0 = time.monotonic()
    nxt, sent = t0, 0
    while not os.path.exists(stop):
        sent += os.write(m, rng.randbytes(piece))
        nxt += 0.010
        d = nxt - time.monotonic()
        if d > 0:
            time.sleep(d)
    el = time.monotonic() - t0
    print("sent %d bytes in %.1f s = %.0f B/s" % (sent, el, sent / el), flush=True)
    while os.path.exists(go):
        time.sleep(0.02)

/* LD_PRELOAD shim for the peer program: a pty has no modem lines, so TIOCMGET and friends fail
 * there with ENOTTY. CuteCom 0.51.0 takes that for an error right after opening the port and
 * closes it again (with Auto Reconnect, for ever), so it cannot read a pty as it is. This makes
 * those four requests succeed on a pty only (reporting DSR, CTS and CD); nothing else changes. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

int ioctl(int fd, unsigned long request, ...) {
    static int (*real)(int, unsigned long, ...);
    if (!real)
        real = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
    va_list ap;
    va_start(ap, request);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    const int rc = real(fd, request, arg);
    if (rc == -1 && errno == ENOTTY &&
        (request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC)) {
        struct stat st;
        /* Unix98 pty slaves have majors 136 to 143. */
        if (fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143) {
            if (request == TIOCMGET && arg)
                *(int *)arg = TIOCM_DSR | TIOCM_CTS | TIOCM_CAR;
            errno = 0;
            return 0;
        }
    }
    return rc;
}

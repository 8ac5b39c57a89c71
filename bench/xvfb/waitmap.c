/* waitmap TITLE: prints "ready" once it watches the root window, then "mapped <epoch s> <us>"
 * when a top-level window whose title contains TITLE is mapped (MapNotify); <us> is the time
 * all threads of the window's process (_NET_WM_PID) have spent on a core so far, which a
 * loaded machine disturbs far less than the wall time. Exits 1 after 30 s.
 * xdotool's "search --sync" was tried first and polls too coarsely to time a start-up. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dirent.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

static int titled(Display *d, Window w, const char *title) {
    Atom net = XInternAtom(d, "_NET_WM_NAME", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom type;
    int format, ok = 0;
    unsigned long n, after;
    unsigned char *v = NULL;
    if (XGetWindowProperty(d, w, net, 0, 1024, False, utf8, &type, &format, &n, &after, &v) == Success && v) {
        ok = strstr((char *)v, title) != NULL;
        XFree(v);
    }
    char *name = NULL;
    if (!ok && XFetchName(d, w, &name) && name) {
        ok = strstr(name, title) != NULL;
        XFree(name);
    }
    return ok;
}

/* the first field of schedstat: ns on a core, summed over the process's threads; -1 unknown */
static long long cpuUs(Display *d, Window w) {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *v = NULL;
    long pid = -1;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                           &type, &format, &n, &after, &v) == Success && v) {
        if (n == 1)
            pid = (long)*(unsigned long *)v;
        XFree(v);
    }
    if (pid <= 0)
        return -1;
    char path[64];
    snprintf(path, sizeof path, "/proc/%ld/task", pid);
    DIR *tasks = opendir(path);
    if (!tasks)
        return -1;
    long long ns = 0;
    struct dirent *t;
    while ((t = readdir(tasks))) {
        if (t->d_name[0] == '.')
            continue;
        char stat[300];
        snprintf(stat, sizeof stat, "/proc/%ld/task/%s/schedstat", pid, t->d_name);
        FILE *f = fopen(stat, "r");
        long long one = 0;
        if (f && fscanf(f, "%lld", &one) == 1)
            ns += one;
        if (f)
            fclose(f);
    }
    closedir(tasks);
    return ns / 1000;
}

int main(int argc, char **argv) {
    if (argc != 2)
        return 2;
    Display *d = NULL;
    for (int i = 0; i < 100 && !(d = XOpenDisplay(NULL)); ++i)
        usleep(100000);
    if (!d) {
        fprintf(stderr, "waitmap: cannot open display\n");
        return 2;
    }
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);
    printf("ready\n");
    fflush(stdout);
    const time_t start = time(NULL);
    for (;;) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == MapNotify && titled(d, e.xmap.window, argv[1])) {
                struct timeval tv;
                gettimeofday(&tv, NULL);
                const long long us = cpuUs(d, e.xmap.window);
                printf("mapped %ld.%06ld %lld\n", (long)tv.tv_sec, (long)tv.tv_usec, us);
                return 0;
            }
        }
        if (time(NULL) - start > 30) {
            printf("timeout\n");
            return 1;
        }
        struct pollfd p = {ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, 100);
    }
}

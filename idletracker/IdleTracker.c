/* The idle library: milliseconds since the user's last keyboard or mouse
 * input, read from the X screen-saver extension.
 *
 *   IdleTrackerInit  once, after loading: opens the display
 *   GetIdleTime      the idle time in milliseconds; 0 without a display
 *   TrackerExit      once, before unloading: closes the display
 *
 * Calls without a display (no X server, no extension, before init or after
 * exit) return 0 and never fail. */
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#define IDLE_EXPORT __attribute__((visibility("default")))

static Display *g_display = NULL;
static XScreenSaverInfo *g_info = NULL;

IDLE_EXPORT void IdleTrackerInit(void)
{
    int eventBase = 0;
    int errorBase = 0;
    const char *name = NULL;

    if (g_display)
        return;
    /* No display named: nothing to track. */
    name = XDisplayName(NULL);
    if (!name || !*name)
        return;
    g_display = XOpenDisplay(NULL);
    if (!g_display)
        return;
    if (!XScreenSaverQueryExtension(g_display, &eventBase, &errorBase)) {
        XCloseDisplay(g_display);
        g_display = NULL;
        return;
    }
    g_info = XScreenSaverAllocInfo();
    if (!g_info) {
        XCloseDisplay(g_display);
        g_display = NULL;
    }
}

IDLE_EXPORT unsigned int GetIdleTime(void)
{
    if (!g_display || !g_info)
        return 0;
    if (!XScreenSaverQueryInfo(g_display, DefaultRootWindow(g_display), g_info))
        return 0;
    return (unsigned int)g_info->idle;
}

IDLE_EXPORT void TrackerExit(void)
{
    if (g_info) {
        XFree(g_info);
        g_info = NULL;
    }
    if (g_display) {
        XCloseDisplay(g_display);
        g_display = NULL;
    }
}

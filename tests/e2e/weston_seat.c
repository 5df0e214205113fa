/* A weston module for the end-to-end tests: an input seat that a test drives.
 *
 * weston's headless back-end offers no input seat at all, and SDL's Wayland
 * back-end cannot start without one. Loaded with
 *
 *     weston --backend=headless-backend.so --use-pixman --modules=/abs/weston_seat.so
 *
 * this module adds a seat with a keyboard, a pointer and a touch screen, and listens on the Unix
 * socket named by TALLOWEN_SEAT_CONTROL for one command per line, each answered
 * by one line ("ok ..." or "error ..."):
 *
 *     key CODE 1|0          press or release an evdev key code
 *     move X Y              move the pointer to a point of the output
 *     button CODE 1|0       press or release an evdev button code
 *     touch down|move ID X Y  a finger put down or moved at a point of the output
 *     touch up ID           that finger lifted
 *     find TITLE            "ok X Y W H" of the window with that title
 *     shot TITLE PATH       that window's pixels as a binary PPM file at PATH
 *     close TITLE           ask that window to close, as a close button would
 *
 * It is a test tool only: it runs inside the test's own compositor and answers
 * whoever can open its socket, which the test places in its private runtime
 * folder (mode 0700). */

#include <errno.h>
#include <libweston-desktop/libweston-desktop.h>
#include <libweston/libweston.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>
#include <wayland-server.h>

/* libweston exports these input entry points for back-ends without putting them
 * in its installed headers; their signatures are those of libweston 10. */
void weston_seat_init(struct weston_seat* seat, struct weston_compositor* ec, const char* seat_name);
void weston_seat_release(struct weston_seat* seat);
int weston_seat_init_keyboard(struct weston_seat* seat, struct xkb_keymap* keymap);
int weston_seat_init_pointer(struct weston_seat* seat);
void notify_key(struct weston_seat* seat, const struct timespec* time, uint32_t key, enum wl_keyboard_key_state state,
                enum weston_key_state_update update_state);
void notify_motion_absolute(struct weston_seat* seat, const struct timespec* time, double x, double y);
void notify_button(struct weston_seat* seat, const struct timespec* time, int32_t button,
                   enum wl_pointer_button_state state);
void notify_pointer_frame(struct weston_seat* seat);
int weston_seat_init_touch(struct weston_seat* seat);
struct weston_touch_device* weston_touch_create_touch_device(struct weston_touch* touch, const char* syspath,
                                                             void* backend_data, const void* ops);
void weston_touch_device_destroy(struct weston_touch_device* device);
void notify_touch_normalized(struct weston_touch_device* device, const struct timespec* time, int touch_id, double x,
                             double y, const void* norm, int touch_type);
void notify_touch_frame(struct weston_touch_device* device);

enum { LINE_MAX_BYTES = 1024 };

struct test_seat {
    struct weston_compositor* compositor;
    struct weston_seat seat;
    struct weston_touch_device* touch_device;
    struct wl_event_source* listen_source;
    int listen_fd;
    char socket_path[sizeof(((struct sockaddr_un*)0)->sun_path)];
    struct wl_listener destroy_listener;
};

struct control_client {
    struct test_seat* owner;
    int fd;
    struct wl_event_source* source;
    char line[LINE_MAX_BYTES];
    size_t used;
};

static void reply(struct control_client* client, const char* text) {
    size_t length = strlen(text);
    while (length > 0) {
        ssize_t written = write(client->fd, text, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text += written;
        length -= (size_t)written;
    }
}

/* The topmost mapped view of a desktop window with the given title. */
static struct weston_view* find_window(struct test_seat* ts, const char* title) {
    struct weston_view* view;
    wl_list_for_each(view, &ts->compositor->view_list, link) {
        struct weston_surface* surface = view->surface;
        if (!weston_surface_is_desktop_surface(surface) || !weston_view_is_mapped(view)) continue;
        struct weston_desktop_surface* window = weston_surface_get_desktop_surface(surface);
        const char* name = weston_desktop_surface_get_title(window);
        if (name && strcmp(name, title) == 0) return view;
    }
    return NULL;
}

static struct weston_output* first_output(struct test_seat* ts) {
    if (wl_list_empty(&ts->compositor->output_list)) return NULL;
    return wl_container_of(ts->compositor->output_list.next, (struct weston_output*)NULL, link);
}

static bool write_shot(struct test_seat* ts, struct weston_view* view, const char* path, char* why, size_t why_size) {
    struct weston_output* output = first_output(ts);
    if (!output) {
        snprintf(why, why_size, "no output");
        return false;
    }
    int x = (int)view->geometry.x - output->x;
    int y = (int)view->geometry.y - output->y;
    int w = view->surface->width;
    int h = view->surface->height;
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > output->width || y + h > output->height) {
        snprintf(why, why_size, "the window %dx%d at %d,%d is not wholly on the output", w, h, x, y);
        return false;
    }
    uint32_t* pixels = malloc((size_t)w * (size_t)h * 4);
    if (!pixels) {
        snprintf(why, why_size, "out of memory");
        return false;
    }
    struct weston_compositor* ec = ts->compositor;
    if (ec->read_format != PIXMAN_a8r8g8b8 && ec->read_format != PIXMAN_x8r8g8b8) {
        free(pixels);
        snprintf(why, why_size, "the renderer reads pixels in an unexpected format");
        return false;
    }
    if (ec->renderer->read_pixels(output, ec->read_format, pixels, (uint32_t)x, (uint32_t)y, (uint32_t)w, (uint32_t)h) <
        0) {
        free(pixels);
        snprintf(why, why_size, "the renderer could not read the output");
        return false;
    }
    char temporary[4096];
    snprintf(temporary, sizeof temporary, "%s.part", path);
    FILE* file = fopen(temporary, "wb");
    if (!file) {
        free(pixels);
        snprintf(why, why_size, "cannot write %s: %s", temporary, strerror(errno));
        return false;
    }
    fprintf(file, "P6\n%d %d\n255\n", w, h);
    unsigned char* row = malloc((size_t)w * 3);
    bool ok = row != NULL;
    for (int j = 0; ok && j < h; ++j) {
        const uint32_t* source = pixels + (size_t)j * (size_t)w;
        unsigned char* out = row;
        for (int i = 0; i < w; ++i, out += 3) {
            out[0] = (unsigned char)(source[i] >> 16);
            out[1] = (unsigned char)(source[i] >> 8);
            out[2] = (unsigned char)source[i];
        }
        ok = fwrite(row, 3, (size_t)w, file) == (size_t)w;
    }
    free(row);
    free(pixels);
    ok = fclose(file) == 0 && ok;
    if (!ok || rename(temporary, path) != 0) {
        snprintf(why, why_size, "cannot write %s", path);
        unlink(temporary);
        return false;
    }
    return true;
}

static void run_command(struct control_client* client, char* line) {
    struct test_seat* ts = client->owner;
    struct timespec now;
    weston_compositor_get_time(&now);
    char answer[LINE_MAX_BYTES + 64];
    unsigned code = 0;
    unsigned pressed = 0;
    double x = 0;
    double y = 0;
    char name[256];
    char kind[16];
    int finger = 0;
    char path[LINE_MAX_BYTES];

    if (sscanf(line, "key %u %u", &code, &pressed) == 2) {
        notify_key(&ts->seat, &now, code, pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED,
                   STATE_UPDATE_AUTOMATIC);
        reply(client, "ok\n");
    } else if (sscanf(line, "move %lf %lf", &x, &y) == 2) {
        notify_motion_absolute(&ts->seat, &now, x, y);
        notify_pointer_frame(&ts->seat);
        reply(client, "ok\n");
    } else if (sscanf(line, "button %u %u", &code, &pressed) == 2) {
        notify_button(&ts->seat, &now, (int32_t)code,
                      pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
        notify_pointer_frame(&ts->seat);
        reply(client, "ok\n");
    } else if (sscanf(line, "touch %15s %d %lf %lf", kind, &finger, &x, &y) >= 2) {
        bool down = strcmp(kind, "down") == 0;
        bool move = strcmp(kind, "move") == 0;
        bool up = strcmp(kind, "up") == 0;
        if (!ts->touch_device) {
            reply(client, "error the seat has no touch screen\n");
        } else if ((down || move) && sscanf(line, "touch %15s %d %lf %lf", kind, &finger, &x, &y) == 4) {
            notify_touch_normalized(ts->touch_device, &now, finger, x, y, NULL, down ? WL_TOUCH_DOWN : WL_TOUCH_MOTION);
            notify_touch_frame(ts->touch_device);
            reply(client, "ok\n");
        } else if (up) {
            notify_touch_normalized(ts->touch_device, &now, finger, 0, 0, NULL, WL_TOUCH_UP);
            notify_touch_frame(ts->touch_device);
            reply(client, "ok\n");
        } else {
            reply(client, "error touch takes down|move ID X Y or up ID\n");
        }
    } else if (sscanf(line, "find %255s", name) == 1) {
        struct weston_view* view = find_window(ts, name);
        if (view)
            snprintf(answer, sizeof answer, "ok %d %d %d %d\n", (int)view->geometry.x, (int)view->geometry.y,
                     view->surface->width, view->surface->height);
        else
            snprintf(answer, sizeof answer, "error no window titled %s\n", name);
        reply(client, answer);
    } else if (sscanf(line, "shot %255s %1023s", name, path) == 2) {
        struct weston_view* view = find_window(ts, name);
        char why[LINE_MAX_BYTES + 32] = "";
        if (!view)
            snprintf(answer, sizeof answer, "error no window titled %s\n", name);
        else if (write_shot(ts, view, path, why, sizeof why))
            snprintf(answer, sizeof answer, "ok\n");
        else
            snprintf(answer, sizeof answer, "error %s\n", why);
        reply(client, answer);
    } else if (sscanf(line, "close %255s", name) == 1) {
        struct weston_view* view = find_window(ts, name);
        if (view) {
            weston_desktop_surface_close(weston_surface_get_desktop_surface(view->surface));
            reply(client, "ok\n");
        } else {
            snprintf(answer, sizeof answer, "error no window titled %s\n", name);
            reply(client, answer);
        }
    } else {
        reply(client, "error unknown command\n");
    }
}

static void drop_client(struct control_client* client) {
    wl_event_source_remove(client->source);
    close(client->fd);
    free(client);
}

static int on_client_data(int fd, uint32_t mask, void* data) {
    struct control_client* client = data;
    if (mask & (WL_EVENT_HANGUP | WL_EVENT_ERROR)) {
        drop_client(client);
        return 0;
    }
    ssize_t got = read(fd, client->line + client->used, sizeof client->line - 1 - client->used);
    if (got < 0 && errno == EINTR) return 0;
    if (got <= 0) {
        drop_client(client);
        return 0;
    }
    client->used += (size_t)got;
    client->line[client->used] = '\0';
    char* end;
    while ((end = strchr(client->line, '\n')) != NULL) {
        *end = '\0';
        run_command(client, client->line);
        size_t rest = client->used - (size_t)(end + 1 - client->line);
        memmove(client->line, end + 1, rest);
        client->used = rest;
        client->line[rest] = '\0';
    }
    if (client->used == sizeof client->line - 1) {
        reply(client, "error line too long\n");
        drop_client(client);
    }
    return 0;
}

static int on_connect(int fd, uint32_t mask, void* data) {
    (void)mask;
    struct test_seat* ts = data;
    int accepted = accept4(fd, NULL, NULL, SOCK_CLOEXEC);
    if (accepted < 0) return 0;
    struct control_client* client = calloc(1, sizeof *client);
    if (!client) {
        close(accepted);
        return 0;
    }
    client->owner = ts;
    client->fd = accepted;
    client->source = wl_event_loop_add_fd(wl_display_get_event_loop(ts->compositor->wl_display), accepted,
                                          WL_EVENT_READABLE, on_client_data, client);
    if (!client->source) {
        close(accepted);
        free(client);
    }
    return 0;
}

static void on_compositor_destroy(struct wl_listener* listener, void* data) {
    (void)data;
    struct test_seat* ts = wl_container_of(listener, ts, destroy_listener);
    wl_list_remove(&ts->destroy_listener.link);
    wl_event_source_remove(ts->listen_source);
    close(ts->listen_fd);
    unlink(ts->socket_path);
    if (ts->touch_device) weston_touch_device_destroy(ts->touch_device);
    weston_seat_release(&ts->seat);
    free(ts);
}

WL_EXPORT int wet_module_init(struct weston_compositor* compositor, int* argc, char* argv[]) {
    (void)argc;
    (void)argv;
    const char* path = getenv("TALLOWEN_SEAT_CONTROL");
    struct sockaddr_un address = {.sun_family = AF_UNIX};
    if (!path || !*path || strlen(path) >= sizeof address.sun_path) {
        weston_log("weston_seat: TALLOWEN_SEAT_CONTROL must name the control socket's path\n");
        return -1;
    }
    struct test_seat* ts = calloc(1, sizeof *ts);
    if (!ts) return -1;
    ts->compositor = compositor;
    strcpy(ts->socket_path, path);
    strcpy(address.sun_path, path);
    ts->listen_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    unlink(path);
    if (ts->listen_fd < 0 || bind(ts->listen_fd, (struct sockaddr*)&address, sizeof address) != 0 ||
        listen(ts->listen_fd, 4) != 0) {
        weston_log("weston_seat: cannot listen on %s: %s\n", path, strerror(errno));
        if (ts->listen_fd >= 0) close(ts->listen_fd);
        free(ts);
        return -1;
    }
    weston_seat_init(&ts->seat, compositor, "tallowen-test");
    weston_seat_init_pointer(&ts->seat);
    weston_seat_init_keyboard(&ts->seat, NULL);
    weston_seat_init_touch(&ts->seat);
    ts->touch_device = weston_touch_create_touch_device(ts->seat.touch_state, "tallowen-test-touch", NULL, NULL);
    ts->listen_source = wl_event_loop_add_fd(wl_display_get_event_loop(compositor->wl_display), ts->listen_fd,
                                             WL_EVENT_READABLE, on_connect, ts);
    ts->destroy_listener.notify = on_compositor_destroy;
    wl_signal_add(&compositor->destroy_signal, &ts->destroy_listener);
    weston_log("weston_seat: a test seat with keyboard, pointer and touch screen, controlled through %s\n", path);
    return 0;
}

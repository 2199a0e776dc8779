#!/usr/bin/env python3
# A GTK 3 window that repaints all of itself every frame and reports how long its frames take, for
# bench_composite_redirection. Each round ("go" on stdin) paints FRAMES frames and prints one line:
#   frames <count> median_ms <m> mean_ms <m>
# A frame is timed from the frame clock's update to the end of its paint plus two round trips to the X
# server: the first waits for the drawing, the second for the server's own work after it (copying a
# redirected window's contents to the screen), so the server's share of the frame is inside the time.
# Prints "ready <window id>" once the window is mapped and painted. Ends on "quit" or end of input.
import statistics
import sys
import time

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import GdkX11, GLib, Gtk  # noqa: E402

FRAMES = int(sys.argv[1]) if len(sys.argv) > 1 else 120
WIDTH, HEIGHT = 1366, 741


class Window(Gtk.Window):
    def __init__(self):
        super().__init__(title="Frame Probe")
        self.set_default_size(WIDTH, HEIGHT)
        self.area = Gtk.DrawingArea()
        self.area.connect("draw", self.draw)
        self.add(self.area)
        self.phase = 0
        self.remaining = 0
        self.started = None
        self.times = []
        self.announced = False

    def draw(self, widget, cr):
        width, height = widget.get_allocated_width(), widget.get_allocated_height()
        self.phase += 1
        for row in range(0, height, 24):
            for column in range(0, width, 48):
                shade = ((row + column + self.phase * 7) % 256) / 255.0
                cr.set_source_rgb(shade, 1.0 - shade, 0.5)
                cr.rectangle(column, row, 47, 23)
                cr.fill()
        return False

    def tick(self, widget, clock):
        if self.remaining <= 0:
            return GLib.SOURCE_CONTINUE
        self.started = time.perf_counter()
        widget.queue_draw()
        return GLib.SOURCE_CONTINUE

    def after_paint(self, clock):
        if not self.announced:
            self.announced = True
            print("ready", self.get_window().get_xid(), flush=True)
        if self.started is None:
            return
        display = self.get_display()
        display.sync()
        display.sync()
        self.times.append((time.perf_counter() - self.started) * 1000.0)
        self.started = None
        self.remaining -= 1
        if self.remaining == 0:
            print("frames %d median_ms %.3f mean_ms %.3f"
                  % (len(self.times), statistics.median(self.times), statistics.mean(self.times)), flush=True)


def read_command(source, condition, window):
    line = sys.stdin.readline()
    if not line or line.strip() == "quit":
        Gtk.main_quit()
        return False
    if line.strip() == "go":
        window.times = []
        window.remaining = FRAMES
    return True


window = Window()
window.connect("destroy", Gtk.main_quit)
window.show_all()
window.area.add_tick_callback(window.tick)
window.get_window().get_frame_clock().connect("after-paint", window.after_paint)
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP,
                  read_command, window)
Gtk.main()

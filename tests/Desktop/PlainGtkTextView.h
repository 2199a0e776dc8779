#pragma once

namespace corvalume::desktop {

// A GTK text view without its accessibility bridge, which writes its whole text to the file it is given (its
// first argument) at each change: a destination assisted paste cannot see into. Run with python3 -c.
inline constexpr char plainGtkTextViewScript[] = R"(
import sys, gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
window = Gtk.Window(title="Plain GTK")
window.set_default_size(500, 300)
view = Gtk.TextView()
window.add(view)
def changed(buffer):
    with open(sys.argv[1], "w") as out:
        out.write(buffer.get_text(buffer.get_start_iter(), buffer.get_end_iter(), True))
view.get_buffer().connect("changed", changed)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
)";

}  // namespace corvalume::desktop

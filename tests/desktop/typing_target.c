/* The window the typing tests type into: two text fields, as a sign-in form
 * has them, in a window titled "Typing target" (or TITLE). After every change it
 * writes what both fields hold to the file named by its argument, as the
 * hex digits of each field's UTF-8 bytes on a line of its own (so any
 * character reads back exactly); the file is replaced whole, so a reader
 * never sees half of it. The first field has the focus when the window
 * shows. Usage: typing_target REPORT [TITLE] */
#include <gtk/gtk.h>

static GtkWidget *fields[2];
static const char *report_path;

static void append_hex(GString *out, const char *text) {
  for (const unsigned char *c = (const unsigned char *)text; *c != 0; ++c) {
    g_string_append_printf(out, "%02x", *c);
  }
  g_string_append_c(out, '\n');
}

static void report(GtkEditable *changed, gpointer unused) {
  (void)changed;
  (void)unused;
  GString *out = g_string_new(NULL);
  for (int i = 0; i < 2; ++i) append_hex(out, gtk_entry_get_text(GTK_ENTRY(fields[i])));
  g_file_set_contents(report_path, out->str, (gssize)out->len, NULL);
  g_string_free(out, TRUE);
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  if (argc != 2 && argc != 3) {
    g_printerr("usage: typing_target REPORT [TITLE]\n");
    return 2;
  }
  report_path = argv[1];
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), argc == 3 ? argv[2] : "Typing target");
  gtk_window_set_default_size(GTK_WINDOW(window), 360, 120);
  GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  for (int i = 0; i < 2; ++i) {
    fields[i] = gtk_entry_new();
    g_signal_connect(fields[i], "changed", G_CALLBACK(report), NULL);
    gtk_box_pack_start(GTK_BOX(box), fields[i], FALSE, FALSE, 0);
  }
  gtk_container_add(GTK_CONTAINER(window), box);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  report(NULL, NULL);
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(fields[0]);
  gtk_main();
  return 0;
}

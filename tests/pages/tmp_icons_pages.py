import sys
import overlay_pages as o
import pagekit
pagekit.CHECKS[:] = [o.site_icons_switched_off_send_no_request]
sys.exit(pagekit.run_checks("icons", o.start_app))

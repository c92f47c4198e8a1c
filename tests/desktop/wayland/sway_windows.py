#!/usr/bin/python3
"""Prints the windows sway shows, one line each:
title|app id or X11 class|focused or -|x,y,width,height (on the output)."""
import json
import subprocess
import sys

tree = json.loads(subprocess.run(["swaymsg", "-t", "get_tree", "--raw"], capture_output=True, text=True,
                                 check=True, timeout=10).stdout)


def walk(node):
    if node.get("pid") and node.get("visible"):
        rect = node["rect"]
        owner = node.get("app_id") or node.get("window_properties", {}).get("class", "")
        print(f"{node.get('name')}|{owner}|{'focused' if node.get('focused') else '-'}|"
              f"{rect['x']},{rect['y']},{rect['width']},{rect['height']}")
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)


walk(tree)
sys.stdout.flush()

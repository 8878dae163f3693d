#!/usr/bin/python3
# What an assistive tool sees of the running velmaro window (AT-SPI, python3-pyatspi): waits
# until a result page's Play links are in the tree, then prints the named controls and page
# elements. Run by scripts/check-accessibility.sh.
import sys, time, pyatspi
def walk(acc, depth, out):
    try:
        role = acc.getRoleName(); name = acc.name
    except Exception:
        return
    out.append((depth, role, name))
    if depth > 40: return
    for i in range(acc.childCount):
        try: walk(acc.getChildAtIndex(i), depth+1, out)
        except Exception: pass
deadline = time.time() + 60
found = None
while time.time() < deadline:
    desktop = pyatspi.Registry.getDesktop(0)
    out = []
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app and app.name and 'velmaro' in app.name.lower():
            walk(app, 0, out)
    links = [n for d, r, n in out if r == 'link']
    if any('Play' in n for n in links):
        found = out; break
    time.sleep(1)
if not found:
    print("no Play link seen; roles seen:", sorted(set(r for d, r, n in out))[:40]); sys.exit(1)
for d, r, n in found:
    if r in ('link', 'combo box', 'push button', 'check box', 'page tab', 'text', 'entry', 'heading', 'menu', 'label', 'status bar') and n:
        print('  ' * min(d, 12) + r + ': ' + n)

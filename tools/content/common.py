"""Helpers shared by the content generators: objects, components and interface elements as
the JSON the content library reads (docs/content-format.md)."""

import json
import os

# Metres per second along +z: the convoy crawls through the horde, and the level (its lanes
# and hover points) keeps pace with it.
CONVOY_SPEED = 0.6

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", "..", "content"))


def write(rel, data):
    """Writes content/<rel> as indented JSON, creating folders."""
    path = os.path.join(ROOT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(data, f, indent=1)
        f.write("\n")


def obj(name, components=(), children=(), **keys):
    """An object entry; keys are name/id/tag/layer/active/position/rotation/scale."""
    o = {"name": name}
    for k in ("id", "tag", "layer", "active", "position", "rotation", "scale"):
        if k in keys and keys[k] is not None:
            o[k] = keys[k]
    if components:
        o["components"] = list(components)
    if children:
        o["children"] = list(children)
    return o


def comp(cls, **fields):
    c = {"class": cls}
    c.update(fields)
    return c


def call(target, component, method, arg=None):
    c = {"target": target, "method": method}
    if component:
        c["component"] = component
    if arg is not None:
        c["arg"] = arg
    return c


def material(color, shader="Lit", emission=None, texture=None):
    m = {"shader": shader, "color": color}
    if emission:
        m["emission"] = emission
    if texture:
        m["texture"] = texture
    return m


def visual(name, primitive, color, position=(0, 0, 0), scale=(1, 1, 1), rotation=None,
           shader="Lit", layer=None, children=(), emission=None, mesh=None):
    """A drawn primitive (or mesh asset)."""
    mf = comp("MeshFilter", primitive=primitive)
    if mesh:
        mf["mesh"] = mesh
    return obj(name, [mf, comp("MeshRenderer", materials=[material(color, shader, emission)])],
               children, position=list(position), scale=list(scale),
               rotation=list(rotation) if rotation else None, layer=layer)


# ---- interface ---------------------------------------------------------------------------

def rect(anchor=(0.5, 0.5), pos=(0, 0), size=(100, 40), pivot=None, anchor_max=None):
    r = comp("RectTransform", anchorMin=list(anchor),
             anchorMax=list(anchor_max if anchor_max else anchor),
             anchoredPosition=list(pos), sizeDelta=list(size))
    if pivot:
        r["pivot"] = list(pivot)
    return r


def stretch():
    """A rectangle filling its parent."""
    return comp("RectTransform", anchorMin=[0, 0], anchorMax=[1, 1], anchoredPosition=[0, 0],
                sizeDelta=[0, 0])


def shade(color, name="Shade"):
    """A full-screen shade behind a panel: it reaches under notches (ignoring the safe area) and
    catches the pointer, so nothing behind the panel reacts."""
    r = stretch()
    r["ignoreSafeArea"] = True
    return obj(name, [r, comp("Image", color=list(color))])


def image(name, r, color, children=(), active=None, raycast=True, **image_fields):
    return obj(name, [r, comp("Image", color=color, raycastTarget=raycast, **image_fields)],
               children, active=active)


def text(name, r, value, size=28, color=(1, 1, 1, 1), align="MiddleCenter", active=None):
    return obj(name, [r, comp("Text", text=value, fontSize=size, color=list(color),
                                alignment=align, raycastTarget=False)], active=active)


_ids = {"n": 0}


def unique_id(base):
    _ids["n"] += 1
    return f"{base}{_ids['n']}"


def button(name, r, label, on_click, color=(0.16, 0.5, 0.9, 1), label_size=26, active=None,
           interactable=True, bid=None):
    """A button: a coloured image that tints, its label, and the calls it makes when clicked.
    `bid` is the object's id in its file (one is made up when not given)."""
    bid = bid or unique_id("button")
    return obj(name, [r, comp("Image", color=list(color)),
                      comp("Button", interactable=interactable, onClick=on_click,
                           targetGraphic="#" + bid)],
               [text("Label", stretch(), label, label_size)], active=active, id=bid)

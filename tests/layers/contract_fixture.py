"""The contract of the layer tests' fixture checkouts."""
import json


def contract(families):
    """A contract's description with these families ({name: the layers it builds on}), one command each."""
    return json.dumps({
        "texts": {}, "events": [], "ruleSets": {},
        "families": {name: {"buildsOn": layers} for name, layers in families.items()},
        "commands": [{"name": f"{name}_go", "family": name, "kind": "sync", "arity": 0, "reply": "null"}
                     for name in families],
    })

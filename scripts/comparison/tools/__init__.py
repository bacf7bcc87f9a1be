"""One adapter per tool: how each is set up, timed and asked for its output.

Each module imports its own library only, so that a fresh process timing one
load (load_once.py) holds nothing of the others.
"""

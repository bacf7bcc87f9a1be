"""Tessellite beside libvips, ImageMagick and Pillow (run by scripts/compare.py).

harness.py runs the measures in interleaved rounds and takes their medians,
table.py prints one row per tool, tools/ holds one adapter per tool, and
speed.py, decoders.py and encoders.py are the three families of benchmarks.
"""

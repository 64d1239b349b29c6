"""Collections of online handwritten Chinese word samples, read and written from Python.

A collection is an index file (``NAME.IDX``) and its data file, with optional
segmentation files (``NAME.SDX``, ``NAME.SGM``) that give each word's
characters their boxes and strokes.

``open(path)`` opens a collection read-only, without its lock, as the command
line does, and gives a ``Collection``:

- ``len(c)``, ``c[i]`` (negative too) and ``for word in c`` give ``Word``
  objects: ``text``, ``osw``, ``idx``, ``state``, ``deleted``, ``points`` (an
  ``(n, 2)`` uint16 array), ``stroke_offsets`` and ``strokes``, ``marks``,
  ``times`` (ms, per point) and ``boxes`` (``Box``: ``text``, ``box`` as
  ``(left, top, right, bottom)``, ``strokes``);
- the whole collection's arrays, ``x``, ``y``, ``stroke_offsets``,
  ``word_stroke_offsets``, ``osw``, ``idx``, ``state``, ``mark_offsets``,
  ``mark_point``, ``mark_delay``, ``t``, ``char_offsets``, ``char_box``,
  ``char_stroke_offsets``, ``char_strokes`` (and the lists ``text``,
  ``char_text``), are NumPy arrays over memory the collection keeps: they
  copy nothing (``flags.owndata`` is False) and keep it alive while they live;
- ``c.characters()`` iterates the segmented characters (``Character``:
  ``text``, ``box``, ``strokes``, ``points``, ``word``, ``word_index``,
  ``position``).

``Writer(path)`` writes a new collection from arrays, word by word
(``add_word``), with every check an import makes; the files take their names
only when ``close()`` (or the end of a ``with`` block) finds everything right.

Every failure of the library is a ``readvirko.Error`` (an ``OSError``) with
``code``, the library's error code by name (``"OpenFailed"``,
``"ImportRefused"``, ...), ``kind`` (``"Refused"``: the input stood in the
way; ``"Failed"``: the system did; ``"Stopped"``), ``filename`` and, where
the system gave one, ``errno``. What the open has to say of files it can
read (a count the index does not hold, ...) is a ``readvirko.Warning`` (a
``UserWarning``, with ``code`` and ``filename``) given to ``warnings.warn``.
"""

from ._readvirko import Box, Character, Collection, Error, Warning, Word, Writer, open, write  # noqa: F401

__all__ = ["open", "write", "Collection", "Word", "Box", "Character", "Writer", "Error", "Warning"]

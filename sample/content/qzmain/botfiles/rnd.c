// Random strings for chat lines.
greeting = { "hello"; "hi there"; "hey"; }
place = { "this room"; "the doorway"; }

// Synonyms: the first word of a group is the main word.
1 {
  [("hello", 2), ("hi", 1), ("hey", 1)]
  [("thanks", 1), ("thx", 1)]
}

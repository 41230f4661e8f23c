// Chat lines as players see them: "<name>^7: <text>".
1 {
  0, "^7: ", 1 = (1, 0);
}

// Chat lines of the stand-in game's bots.
chat "xv" {
  type "game_enter" {
    greeting, ", ", 0, " is here";
    "hello all, ", 0, " joins";
  }
  type "goal" {
    "off to the ", 0;
    "the ", 0, " in ", place, " is mine";
  }
}

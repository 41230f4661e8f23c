// Replies to what players say.
["hello", "hi", "hey"] = 4 { greeting, "!"; "hi yourself"; }
[name] = 5 { "you called?"; "yes?"; }
["bye"] = 3 { "see you"; }

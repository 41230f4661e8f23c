// Sparks: chatty; the rest comes from the default character.
skill 1 { 0 "Sparks" 1 "female" 6 0.7 }
skill 4 { 0 "Sparks" 1 "female" 6 0.9 }

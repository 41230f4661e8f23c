// Item weights: inventory 1 health, 2 armor, 3 blaster.
weight "item_health" { switch (1) { case 50: return 120; case 100: return 60; default: return 10; } }
weight "item_armor" { switch (2) { case 50: return balance(80, 60, 100); default: return 20; } }
weight "weapon_blaster" { switch (3) { case 1: return 90; default: return 5; } }

// Weapon weights: inventory 3 blaster.
weight "Blaster" { switch (3) { case 1: return 0; default: return 50; } }

// Items of the stand-in game: the classnames of the map's item entities,
// the names bots use, model indexes and respawn times.
iteminfo "item_health" {
  name "Health" model "models/items/health.md3" modelindex 1 type 1 index 1
  respawntime 20 mins {-15, -15, -15} maxs {15, 15, 15}
}
iteminfo "item_armor" {
  name "Armor" model "models/items/armor.md3" modelindex 2 type 2 index 2
  respawntime 25 mins {-15, -15, -15} maxs {15, 15, 15}
}
iteminfo "weapon_blaster" {
  name "Blaster" model "models/weapons/blaster.md3" modelindex 3 type 3 index 3
  respawntime 10 mins {-15, -15, -15} maxs {15, 15, 15}
}

// Weapons of the stand-in game and the projectiles they fire.
projectileinfo {
  name "bolt" model "models/weapons/bolt.md3" flags 0 gravity 0 damage 20 radius 0
}
weaponinfo {
  number 1 name "Blaster" model "models/weapons/blaster.md3" level 1 weaponindex 1
  projectile "bolt" numprojectiles 1 speed 2000 ammoamount 1 ammoindex 4 reload 0.4
}

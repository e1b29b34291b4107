@ The alarm picture, converted from alarm.png at build time. It is initialised data, used in
@ place at the very start of the image.
        .section .data.IMG, "aw", %progbits
        .global IMG
        .type   IMG, %object
        .balign 4
IMG:
        .incbin PICTURE_FILE
        .size   IMG, . - IMG

; Pie
(pie_show_data_option) @keyword
(pie_section_delimiter) @punctuation.delimiter
(pie_number) @number

